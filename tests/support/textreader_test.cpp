// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/textreader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doserror.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::Op;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

// Every line the calling loop of a template reader would use, and checks that the call
// after the last one returns an empty line with nothing read.
std::vector<std::string> ReadAll(TextReader& reader) {
  std::vector<std::string> lines;
  for (;;) {
    Text line = ReadLine(reader);
    if (!LineWasRead(reader)) {
      EXPECT_EQ(line, "");
      return lines;
    }
    lines.push_back(line.str());
    if (lines.size() > 1000) return lines;
  }
}

std::vector<std::string> ReadAllOf(const std::string& bytes) {
  ScratchDir dir;
  WriteFileBytes(dir / "t.tpl", bytes);
  auto reader = NewReader();
  EXPECT_TRUE(OpenReader(*reader, dir / "t.tpl"));
  std::vector<std::string> lines = ReadAll(*reader);
  EXPECT_TRUE(CloseReader(*reader));
  DisposeReader(reader);
  return lines;
}

std::string S(const char* bytes, std::size_t n) { return std::string(bytes, n); }

TEST(TextReader, LineRules) {
  using Lines = std::vector<std::string>;
  const std::string x300(300, 'x');
  const std::string y255(255, 'y');
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"only CR", "\r", {""}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"CR alone", "A\rB\r", {"A", "B"}},
      {"LF alone", "A\nB", {"A", "B"}},
      {"CR LF LF", "A\r\n\nB\r", {"A", "", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"LF CR", "A\n\rB", {"A", "", "B"}},
      {"0x1A dropped",
       "A\x1A"
       "B\r\x1A"
       "C",
       {"AB", "C"}},
      {"no end on the last line", "last", {"last"}},
      {"300 characters", x300 + "\r", {std::string(255, 'x'), std::string(45, 'x')}},
      {"exactly 255, CR", y255 + "\r", {y255, ""}},
      {"exactly 255, CR LF", y255 + "\r\nB", {y255, "", "B"}},
      {"exactly 255, LF", y255 + "\n", {y255, ""}},
      {"byte 0 inside", S("A\0B\r", 4), {S("A\0B", 3)}},
      {"byte 0 last", S("AB\0", 3), {"AB"}},
      {"tabs and high bytes kept", "\tA \xFE\r", {"\tA \xFE"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAllOf(c.bytes), c.lines) << c.what;
}

TEST(TextReader, BlockBoundaries) {
  // Lines of 100 characters, CR LF: the eleventh spans bytes 1020-1121.
  std::string spanning;
  std::vector<std::string> spanningLines;
  for (int i = 0; i < 25; ++i) {
    spanningLines.emplace_back(100, static_cast<char>('a' + i));
    spanning += spanningLines.back() + "\r\n";
  }
  // Four lines of 250 and CR LF fill bytes 0-1007; the fifth line leaves its CR as the
  // block's last byte and its LF as the next block's first, or a byte 0 as the last.
  std::string head;
  for (int i = 0; i < 4; ++i) head += std::string(250, 'h') + "\r\n";
  const std::string tail15(15, 't');
  std::vector<std::string> headLines(4, std::string(250, 'h'));

  auto with = [](std::vector<std::string> lines, std::vector<std::string> more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  EXPECT_EQ(ReadAllOf(spanning), spanningLines);
  EXPECT_EQ(ReadAllOf(head + tail15 + "\r\nnext\r\n"), with(headLines, {tail15, "next"}));
  EXPECT_EQ(ReadAllOf(head + tail15 + S("\0Q\r", 3)), with(headLines, {tail15 + S("\0Q", 2)}));
}

TEST(TextReader, ReadsInBlocksReadOnly) {
  ScratchDir dir;
  WriteFileBytes(dir / "t.tpl", std::string(3000, 'z'));
  TestPlatform tp;
  auto reader = NewReader();
  ASSERT_TRUE(OpenReader(*reader, dir / "t.tpl"));
  EXPECT_TRUE(LineWasRead(*reader));
  EXPECT_EQ(::fcntl(reader->ReaderFile.Handle, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(ReadAll(*reader).size(), 12u);  // 11 pieces of 255 and one of 195
  EXPECT_LE(tp.Calls(Op::Read), 6);         // three blocks and the reads at the end
  EXPECT_TRUE(CloseReader(*reader));
  EXPECT_FALSE(CloseReader(*reader));  // already closed
  DisposeReader(reader);
  EXPECT_EQ(reader, nullptr);
  EXPECT_EQ(tp.Calls(Op::Close), 1);
}

TEST(TextReader, EmptyFileHasNoDataFromTheStart) {
  ScratchDir dir;
  WriteFileBytes(dir / "t.tpl", "");
  auto reader = NewReader();
  ASSERT_TRUE(OpenReader(*reader, dir / "t.tpl"));
  EXPECT_FALSE(LineWasRead(*reader));
  EXPECT_EQ(ReadLine(*reader), "");
  EXPECT_FALSE(LineWasRead(*reader));
  DisposeReader(reader);  // straight after opening: closes the file
}

TEST(TextReader, OpenFailures) {
  ScratchDir dir;
  WriteFileBytes(dir / "held.tpl", "A\r");
  TestPlatform tp;
  auto reader = NewReader();
  EXPECT_FALSE(OpenReader(*reader, dir / "missing.tpl"));
  EXPECT_EQ(SharedLastError, dos::kFileNotFound);
  EXPECT_FALSE(OpenReader(*reader, dir.Path()));  // a directory
  EXPECT_EQ(SharedLastError, dos::kAccessDenied);

  tp.FailAt(Op::Open, 1, dos::kAccessDenied, true);
  const int before = tp.Calls(Op::Open);
  EXPECT_FALSE(OpenReader(*reader, dir / "held.tpl"));
  EXPECT_EQ(tp.Calls(Op::Open) - before, ShareRetryLimit);
  EXPECT_EQ(SharedLastError, dos::kAccessDenied);
  EXPECT_FALSE(reader->ReaderFile.IsOpen);
  DisposeReader(reader);
  EXPECT_EQ(tp.Calls(Op::Close), 0);
}

// A read that fails ends the file: the line read so far is the last one.
TEST(TextReader, FailedReadEndsTheFile) {
  ScratchDir dir;
  WriteFileBytes(dir / "t.tpl", std::string(1000, 'a') + "\r" + std::string(100, 'b') + "\r");
  TestPlatform tp;
  auto reader = NewReader();
  ASSERT_TRUE(OpenReader(*reader, dir / "t.tpl"));
  tp.FailAt(Op::Read, 1, dos::kReadFault, true);
  std::vector<std::string> lines = ReadAll(*reader);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], std::string(1000 - 3 * 255, 'a'));
  EXPECT_EQ(lines[4], std::string(23, 'b'));  // cut off at the end of the first block
  EXPECT_EQ(SharedLastError, dos::kReadFault);
  DisposeReader(reader);
}

}  // namespace
}  // namespace tarnwell
