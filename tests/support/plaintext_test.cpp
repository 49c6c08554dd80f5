// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/plaintext.h"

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

// Reads the file the way the configuration reader does: test for the end, read a line.
std::vector<std::string> ReadAllOf(const std::string& bytes, std::size_t maxLength = 255) {
  ScratchDir dir;
  WriteFileBytes(dir / "f.txt", bytes);
  PlainTextFile file;
  EXPECT_EQ(OpenPlainText(file, dir / "f.txt"), 0);
  std::vector<std::string> lines;
  for (;;) {
    bool eof = false;
    EXPECT_EQ(PlainTextEof(file, eof), 0);
    if (eof) break;
    Text line;
    EXPECT_EQ(ReadPlainLine(file, maxLength, line), 0);
    lines.push_back(line.str());
    if (lines.size() > 10000) break;
  }
  EXPECT_EQ(ClosePlainText(file), 0);
  return lines;
}

TEST(PlainText, LineEnds) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty", "", {}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"CR", "A\rB\r", {"A", "B"}},
      {"LF", "A\nB\n", {"A", "B"}},
      {"blank CR LF line", "A\r\n\r\nB", {"A", "", "B"}},
      {"mixed", "A\n\r\nB\rC\r\n", {"A", "", "B", "C"}},
      {"CR CR", "A\r\rB", {"A", "", "B"}},
      {"LF CR", "A\n\rB", {"A", "", "B"}},
      {"no end on the last line", "A\r\nlast", {"A", "last"}},
      {"^Z after the last line",
       "A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"^Z inside a line",
       "AB\x1A"
       "CD\r\n",
       {"AB"}},
      {"only ^Z", "\x1A", {}},
      {"byte 0 and tab kept", std::string("A\0\tB\r\n", 6), {std::string("A\0\tB", 4)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAllOf(c.bytes), c.lines) << c.what;
}

TEST(PlainText, LongLinesAreCutAndTheirRestSkipped) {
  EXPECT_EQ(ReadAllOf("123456789\r\nXY\r\n", 5), (std::vector<std::string>{"12345", "XY"}));
  EXPECT_EQ(ReadAllOf("123456789\nXY", 5), (std::vector<std::string>{"12345", "XY"}));
  EXPECT_EQ(ReadAllOf("123456789\x1Amore\r\n", 5), (std::vector<std::string>{"12345"}));
  EXPECT_EQ(ReadAllOf(std::string(300, 'c') + "\r\nnext"),
            (std::vector<std::string>{std::string(255, 'c'), "next"}));

  // Lines of 1 to 400 characters run across several internal blocks.
  std::string bytes;
  std::vector<std::string> want;
  for (int n = 1; n <= 400; n += 7) {
    std::string line(static_cast<std::size_t>(n), static_cast<char>('a' + n % 26));
    bytes += line + "\r\n";
    want.push_back(line.substr(0, 255));
  }
  EXPECT_EQ(ReadAllOf(bytes), want);

  // A CR as a block's last byte and its LF as the next block's first make one line end.
  std::string atBoundary = std::string(4095, 's') + "\r\nafter\r\n";
  EXPECT_EQ(ReadAllOf(atBoundary), (std::vector<std::string>{std::string(255, 's'), "after"}));
}

TEST(PlainText, ReadsInBlocks) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "line of the fax log\r\n";  // 21000 bytes
  ScratchDir dir;
  WriteFileBytes(dir / "f.txt", bytes);
  TestPlatform tp;
  PlainTextFile file;
  ASSERT_EQ(OpenPlainText(file, dir / "f.txt"), 0);
  Text line;
  int count = 0;
  bool eof = false;
  while (PlainTextEof(file, eof) == 0 && !eof && ReadPlainLine(file, 255, line) == 0) ++count;
  EXPECT_EQ(count, 1000);
  EXPECT_LE(tp.Calls(Op::Read), 7);
  ASSERT_EQ(ClosePlainText(file), 0);
}

TEST(PlainText, EndOfFileAndErrors) {
  ScratchDir dir;
  WriteFileBytes(dir / "f.txt", "A\r\n");
  TestPlatform tp;
  PlainTextFile file;
  EXPECT_EQ(OpenPlainText(file, dir / "missing.txt"), dos::kFileNotFound);
  EXPECT_EQ(OpenPlainText(file, dir / "nodir/f.txt"), dos::kPathNotFound);
  EXPECT_EQ(OpenPlainText(file, dir.Path()), dos::kAccessDenied);
  EXPECT_EQ(OpenPlainText(file, ""), dos::kFileNotFound);

  ASSERT_EQ(OpenPlainText(file, dir / "f.txt"), 0);
  tp.FailAt(Op::Read, 1, dos::kReadFault);
  bool eof = true;
  Text line = "stale";
  EXPECT_EQ(ReadPlainLine(file, 255, line), dos::kReadFault);
  EXPECT_EQ(PlainTextEof(file, eof), 0);  // the next attempt reads again
  EXPECT_FALSE(eof);
  EXPECT_EQ(ReadPlainLine(file, 255, line), 0);
  EXPECT_EQ(line, "A");
  EXPECT_EQ(PlainTextEof(file, eof), 0);
  EXPECT_TRUE(eof);
  line = "stale";
  EXPECT_EQ(ReadPlainLine(file, 255, line), 0);  // past the end: an empty line
  EXPECT_EQ(line, "");
  tp.FailAt(Op::Close, 1, dos::kInvalidHandle);
  EXPECT_EQ(ClosePlainText(file), dos::kInvalidHandle);
}

// After each line: the offset of the next unread byte, and whether the line was ended
// (a line end or a byte 26) or ran into the end of the file. Offsets carry across the
// 4096-byte blocks.
TEST(PlainText, PositionAndLineEndAfterEachLine) {
  struct After {
    std::int64_t position;
    bool ended;
    bool operator==(const After&) const = default;
  };
  const std::string longLine(5000, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<After> after;
  } cases[] = {
      {"CR LF and LF", "A\r\nB\n", {{3, true}, {5, true}}},
      {"CR at the very end", "A\r", {{2, true}}},
      {"no line end at the end", "A\r\nBC", {{3, true}, {5, false}}},
      {"byte 26 is read with the line",
       "A\r\nB\x1A"
       "C\r\n",
       {{3, true}, {5, true}}},
      {"across blocks", longLine + "\r\n" + "B", {{5002, true}, {5003, false}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "f.txt", c.bytes);
    PlainTextFile file;
    ASSERT_EQ(OpenPlainText(file, dir / "f.txt"), 0);
    EXPECT_EQ(PlainTextPosition(file), 0);
    std::vector<After> after;
    for (bool eof = false; PlainTextEof(file, eof) == 0 && !eof && after.size() < 10;) {
      Text line;
      EXPECT_EQ(ReadPlainLine(file, 255, line), 0);
      after.push_back({PlainTextPosition(file), file.LineEnded});
    }
    EXPECT_EQ(after, c.after) << c.what;
    EXPECT_EQ(ClosePlainText(file), 0);
  }
}

}  // namespace
}  // namespace tarnwell
