// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/bufferedfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/doserror.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::Op;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Reads count bytes at position into a string.
std::string ReadAt(BufferedFile& file, std::int32_t position, std::uint16_t count, bool& ok) {
  std::string bytes(count, '\0');
  std::uint16_t got = 0;
  ok = file.SeekTo(position) && file.ReadData(bytes.data(), count, got);
  bytes.resize(got);
  return bytes;
}

TEST(BufferedFile, OpenCreatesMissingAndKeepsExisting) {
  TestPlatform host;
  ScratchDir dir;
  {
    BufferedFile file(4000);
    ASSERT_TRUE(file.OpenFile(dir / "new", platform::kOpenReadWrite));
    EXPECT_EQ(file.FileLength(), 0);
    EXPECT_EQ(file.Position(), 0);
    EXPECT_TRUE(testing::PathExists(dir / "new"));
  }
  WriteFileBytes(dir / "old", "0123456789");
  BufferedFile file(4000);
  ASSERT_TRUE(file.OpenFile(dir / "old", platform::kOpenReadWrite));
  EXPECT_EQ(file.FileLength(), 10);
  EXPECT_TRUE(file.CloseFile());
  EXPECT_EQ(ReadFileBytes(dir / "old"), "0123456789");
  EXPECT_FALSE(file.CloseFile());  // the second close finds nothing open
  EXPECT_FALSE(file.SeekTo(0));
  std::uint16_t got = 7;
  char byte = 0;
  EXPECT_FALSE(file.ReadData(&byte, 1, got));
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(file.WriteData("x", 1));
}

TEST(BufferedFile, CreateNewRefusesATakenName) {
  TestPlatform host;
  ScratchDir dir;
  WriteFileBytes(dir / "taken", "old bytes");
  BufferedFile file(100);
  EXPECT_EQ(file.CreateNewFile(dir / "TAKEN"), dos::kFileExists);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFileBytes(dir / "taken"), "old bytes");
  EXPECT_EQ(file.CreateNewFile(dir / "fresh"), dos::kOk);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.FileLength(), 0);
}

TEST(BufferedFile, AppendedBytesAreInTheFileWhenWriteReturns) {
  TestPlatform host;
  ScratchDir dir;
  BufferedFile file(100);
  ASSERT_TRUE(file.OpenFile(dir / "f", platform::kOpenReadWrite));
  const std::string header(190, 'h');
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.WriteData(header.data(), 190));  // more than one window
  EXPECT_EQ(file.FileLength(), 190);
  EXPECT_EQ(ReadFileBytes(dir / "f"), header);
  // One byte at a time at the end, the way a body grows.
  for (char c : std::string("body")) {
    ASSERT_TRUE(file.WriteData(&c, 1));
    EXPECT_FALSE(file.Dirty());
  }
  EXPECT_EQ(ReadFileBytes(dir / "f"), header + "body");
  EXPECT_EQ(file.FileLength(), 194);

  // A first write with no SeekTo before it still lands at position 0.
  BufferedFile fresh(100);
  ASSERT_TRUE(fresh.OpenFile(dir / "g", platform::kOpenReadWrite));
  ASSERT_TRUE(fresh.WriteData("abcdefghijklmnop", 16));
  EXPECT_EQ(ReadFileBytes(dir / "g"), "abcdefghijklmnop");
}

// A file created new is written by this object alone: its size is the one kept here,
// so building it asks the platform for none, until a failed write leaves it in doubt.
TEST(BufferedFile, CreatedFileIsBuiltWithoutSizeQueries) {
  TestPlatform host;
  ScratchDir dir;
  BufferedFile file(100);
  ASSERT_EQ(file.CreateNewFile(dir / "f"), dos::kOk);
  const std::string header(190, 'h');
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.WriteData(header.data(), 190));
  for (char c : std::string("body")) {
    ASSERT_TRUE(file.SeekTo(file.Position()));
    ASSERT_TRUE(file.WriteData(&c, 1));
  }
  // Back into the header and out again, the way a flag is set after the body.
  ASSERT_TRUE(file.SeekTo(5));
  ASSERT_TRUE(file.WriteData("F", 1));
  ASSERT_TRUE(file.SeekTo(194));
  EXPECT_EQ(host.Calls(Op::FileSize), 0);
  EXPECT_EQ(file.FileLength(), 194);
  std::string expected = header + "body";
  expected[5] = 'F';
  EXPECT_EQ(ReadFileBytes(dir / "f"), expected);

  host.FailAt(Op::Write, 1, dos::kWriteFault);
  EXPECT_FALSE(file.WriteData("!", 1));
  ASSERT_TRUE(file.SeekTo(0));  // the write-back is tried again and succeeds
  ASSERT_TRUE(file.SeekTo(195));
  EXPECT_GT(host.Calls(Op::FileSize), 0);
  EXPECT_EQ(ReadFileBytes(dir / "f"), expected + "!");
}

TEST(BufferedFile, WriteInsideTheFileWaitsForTheWindowToLeave) {
  TestPlatform host;
  ScratchDir dir;
  const std::string original = Pattern(190);
  struct Case {
    const char* how;
    std::int32_t write;  // where the 2 bytes go
  } cases[] = {{"flush", 174}, {"seek away", 174}, {"close", 174}, {"flush", 0}};
  for (const Case& c : cases) {
    WriteFileBytes(dir / "f", original);
    BufferedFile file(4000);
    ASSERT_TRUE(file.OpenFile(dir / "f", platform::kOpenReadWrite));
    ASSERT_TRUE(file.SeekTo(c.write));
    ASSERT_TRUE(file.WriteData("##", 2));
    EXPECT_TRUE(file.Dirty());
    EXPECT_EQ(ReadFileBytes(dir / "f"), original) << c.how;

    bool ok = false;
    EXPECT_EQ(ReadAt(file, c.write, 2, ok), "##");  // new bytes read before write-back
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFileBytes(dir / "f"), original) << c.how;

    std::string how = c.how;
    bool done = false;
    if (how == "flush") done = file.FlushWindow();
    if (how == "seek away") done = file.SeekTo(c.write + 100);
    if (how == "close") done = file.CloseFile();
    EXPECT_TRUE(done) << c.how;
    std::string expected = original;
    expected.replace(static_cast<std::size_t>(c.write), 2, "##");
    EXPECT_EQ(ReadFileBytes(dir / "f"), expected) << c.how;
    EXPECT_EQ(file.FileLength(), 190);
  }
}

TEST(BufferedFile, SeekInsideTheWindowTouchesNoFile) {
  TestPlatform host;
  ScratchDir dir;
  WriteFileBytes(dir / "f", Pattern(500));
  BufferedFile file(100);
  ASSERT_TRUE(file.OpenFile(dir / "f", platform::kOpenReadWrite));
  ASSERT_TRUE(file.SeekTo(200));
  EXPECT_EQ(file.WindowStart(), 200);
  EXPECT_EQ(file.WindowCount(), 100);
  const int seeks = host.Calls(Op::Seek), reads = host.Calls(Op::Read);
  const int sizes = host.Calls(Op::FileSize);
  ASSERT_TRUE(file.SeekTo(299));
  ASSERT_TRUE(file.SeekTo(200));
  EXPECT_EQ(host.Calls(Op::Seek), seeks);
  EXPECT_EQ(host.Calls(Op::Read), reads);
  EXPECT_EQ(host.Calls(Op::FileSize), sizes);
  // The end of the file: an empty window there, nothing read.
  ASSERT_TRUE(file.SeekTo(500));
  EXPECT_EQ(file.WindowStart(), 500);
  EXPECT_EQ(file.WindowCount(), 0);
  EXPECT_EQ(host.Calls(Op::Read), reads);
}

TEST(BufferedFile, ReadsAcrossWindowsAndAtTheEnd) {
  TestPlatform host;
  ScratchDir dir;
  const std::string bytes = Pattern(1000);
  WriteFileBytes(dir / "f", bytes);
  BufferedFile file(64);
  ASSERT_TRUE(file.OpenFile(dir / "f", platform::kOpenReadWrite));
  struct Case {
    std::int32_t at;
    std::uint16_t count;
    std::size_t expected;  // bytes read
  } cases[] = {{60, 350, 350}, {0, 1000, 1000}, {63, 2, 2}, {990, 50, 10}, {1000, 5, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    bool ok = false;
    const std::string expected = bytes.substr(static_cast<std::size_t>(c.at), c.expected);
    EXPECT_EQ(ReadAt(file, c.at, c.count, ok), expected) << c.at;
    EXPECT_TRUE(ok) << c.at;
  }
}

TEST(BufferedFile, FailedWriteBackStaysDirtyAndIsTriedAgain) {
  TestPlatform host;
  ScratchDir dir;
  WriteFileBytes(dir / "f", Pattern(50));
  BufferedFile file(4000);
  ASSERT_TRUE(file.OpenFile(dir / "f", platform::kOpenReadWrite));
  ASSERT_TRUE(file.SeekTo(10));
  ASSERT_TRUE(file.WriteData("!", 1));
  host.FailAt(Op::Write, 1, dos::kWriteFault);
  EXPECT_FALSE(file.CloseFile());
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Dirty());
  EXPECT_TRUE(file.CloseFile());
  std::string expected = Pattern(50);
  expected[10] = '!';
  EXPECT_EQ(ReadFileBytes(dir / "f"), expected);
}

TEST(BufferedFile, NoDescriptorOutlivesTheObject) {
  TestPlatform host;
  ScratchDir dir;
  const int before = OpenDescriptors();
  {
    // The last write-back fails for good: the bytes are lost, the descriptor is not kept.
    BufferedFile file(100);
    ASSERT_TRUE(file.OpenFile(dir / "f", platform::kOpenReadWrite));
    ASSERT_TRUE(file.SeekTo(0));
    ASSERT_TRUE(file.WriteData("abc", 3));
    ASSERT_TRUE(file.SeekTo(1));
    ASSERT_TRUE(file.WriteData("X", 1));
    host.FailAt(Op::Write, 1, dos::kDiskFull, true);
    EXPECT_FALSE(file.FlushWindow());
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  {
    // A failed close releases the descriptor; a second close must not touch it again.
    BufferedFile file(100);
    ASSERT_TRUE(file.OpenFile(dir / "g", platform::kOpenReadWrite));
    host.FailAt(Op::Close, 1, dos::kWriteFault);
    EXPECT_FALSE(file.CloseFile());
    EXPECT_FALSE(file.IsOpen());
    const int closes = host.Calls(Op::Close);
    EXPECT_FALSE(file.CloseFile());
    EXPECT_EQ(host.Calls(Op::Close), closes);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace tarnwell
