// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/sharedfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/doserror.h"
#include "testlib/lock_holder.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::LockHolder;
using testing::Op;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

// Open, read and write retry at once while access is denied, and stop at any other code.
TEST(SharedFile, RetryRule) {
  struct Case {
    Op op;
    std::uint16_t code;
    int failures;  // calls that fail before the platform answers normally
    int calls;
    bool ok;
  } cases[] = {
      {Op::Open, dos::kAccessDenied, 1000, 150, false},
      {Op::Open, dos::kAccessDenied, 3, 4, true},
      {Op::Open, dos::kPathNotFound, 1000, 1, false},
      {Op::Read, dos::kAccessDenied, 1000, 150, false},
      {Op::Read, dos::kAccessDenied, 149, 150, true},  // the 150th attempt still counts
      {Op::Read, dos::kReadFault, 1000, 1, false},
      {Op::Write, dos::kAccessDenied, 1000, 150, false},
      {Op::Write, dos::kAccessDenied, 2, 3, true},
      {Op::Write, dos::kSharingViolation, 1000, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    ScratchDir dir;
    WriteFileBytes(dir / "data", "hello");
    TestPlatform tp;
    SharedFile file;
    if (c.op != Op::Open) {
      ASSERT_TRUE(SharedOpen(file, dir / "data"));
    }
    int failures = c.failures;
    tp.BeforeCall = [&](Op op) -> std::uint16_t {
      if (op != c.op || failures == 0) return 0;
      --failures;
      return c.code;
    };
    const int before = tp.Calls(c.op);
    bool ok = false;
    std::uint16_t got = 99;
    char buffer[8] = {};
    switch (c.op) {
      case Op::Open: ok = SharedOpen(file, dir / "data"); break;
      case Op::Read: ok = SharedRead(file, buffer, sizeof buffer, got); break;
      default: ok = SharedWrite(file, "HE", 2); break;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(tp.Calls(c.op) - before, c.calls);
    EXPECT_EQ(SharedLastError, c.ok ? 0 : c.code);
    EXPECT_EQ(tp.SleptMilliseconds, 0u);  // no pause between these attempts
    EXPECT_EQ(file.IsOpen, c.op != Op::Open || c.ok);
    if (c.op == Op::Read) {
      EXPECT_EQ(got, c.ok ? 5 : 0);
    }
    SharedClose(file);
    if (c.op == Op::Write) {
      EXPECT_EQ(ReadFileBytes(dir / "data"), c.ok ? "HEllo" : "hello");
    }
  }
}

TEST(SharedFile, OpenOfAMissingFileCreatesNothing) {
  ScratchDir dir;
  SharedFile file;
  EXPECT_FALSE(SharedOpen(file, dir / "missing.his"));
  EXPECT_EQ(SharedLastError, dos::kFileNotFound);
  EXPECT_FALSE(SharedOpen(file, dir / "nodir/missing.his"));
  EXPECT_EQ(SharedLastError, dos::kPathNotFound);
  EXPECT_FALSE(file.IsOpen);
  EXPECT_TRUE(testing::ListDir(dir.Path()).empty());
}

TEST(SharedFile, CreateTruncatesAndLeavesTheLastErrorAlone) {
  ScratchDir dir;
  WriteFileBytes(dir / "f", "old contents");
  SharedLastError = 77;
  SharedFile file;
  ASSERT_TRUE(SharedCreate(file, dir / "f"));
  EXPECT_TRUE(SharedWrite(file, "new", 3));
  EXPECT_TRUE(SharedSeek(file, 1));
  char buffer[4] = {};
  std::uint16_t got = 0;
  EXPECT_TRUE(SharedRead(file, buffer, 4, got));
  EXPECT_EQ(std::string(buffer, got), "ew");
  SharedClose(file);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "new");

  SharedLastError = 77;
  EXPECT_FALSE(SharedCreate(file, dir / "nodir/f"));
  EXPECT_EQ(SharedLastError, 77);
  EXPECT_FALSE(file.IsOpen);
}

TEST(SharedFile, ReadAtTheEndIsSuccessWithNoBytes) {
  ScratchDir dir;
  WriteFileBytes(dir / "f", "abc");
  SharedFile file;
  ASSERT_TRUE(SharedOpen(file, dir / "f"));
  char buffer[16];
  std::uint16_t got = 0;
  EXPECT_TRUE(SharedRead(file, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 3);
  got = 99;
  EXPECT_TRUE(SharedRead(file, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(SharedLastError, 0);
  SharedClose(file);
}

// A platform whose writes stop after a given number of bytes with a given code.
class ShortWritePlatform : public platform::PassThroughPlatform {
 public:
  ShortWritePlatform(std::uint32_t limit, std::uint16_t code)
      : PassThroughPlatform(platform::LinuxHost()), limit_(limit), code_(code) {
    previous_ = platform::Install(this);
  }
  ~ShortWritePlatform() override { platform::Install(previous_); }
  platform::Status Write(platform::FileHandle f, const void* b, std::uint32_t n,
                         std::uint32_t& written) override {
    ++Calls;
    std::uint16_t code = Inner().Write(f, b, std::min(n, limit_), written);
    return code != 0 ? code : (written < n ? code_ : 0);
  }
  int Calls = 0;

 private:
  std::uint32_t limit_;
  std::uint16_t code_;
  platform::Platform* previous_;
};

TEST(SharedFile, ShortWriteFailsAtOnce) {
  struct Case {
    std::uint32_t limit;
    std::uint16_t platformCode;
    std::uint16_t lastError;
    int calls;
    const char* contents;
  } cases[] = {
      {3, 0, dos::kDiskFull, 1, "abc"},                       // fewer bytes written than asked
      {3, dos::kAccessDenied, dos::kAccessDenied, 1, "abc"},  // part written, then refused
      {0, dos::kAccessDenied, dos::kAccessDenied, 150, ""},   // nothing written: retried
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    SharedFile file;
    ASSERT_TRUE(SharedCreate(file, dir / "f"));
    {
      ShortWritePlatform host(c.limit, c.platformCode);
      EXPECT_FALSE(SharedWrite(file, "abcdef", 6));
      EXPECT_EQ(SharedLastError, c.lastError);
      EXPECT_EQ(host.Calls, c.calls);
    }
    SharedClose(file);
    EXPECT_EQ(ReadFileBytes(dir / "f"), c.contents);
  }
}

TEST(SharedFile, FullDiskGives101WithoutRetry) {
  TestPlatform tp;
  ScratchDir dir;
  WriteFileBytes(dir / "f", "");
  SharedFile file;
  ASSERT_TRUE(SharedOpen(file, dir / "f"));
  tp.FailAt(Op::Write, 1, dos::kDiskFull, true);
  EXPECT_FALSE(SharedWrite(file, "x", 1));
  EXPECT_EQ(SharedLastError, dos::kDiskFull);
  EXPECT_EQ(tp.Calls(Op::Write), 1);
  SharedClose(file);
}

TEST(SharedFile, LockAnswersOfThePlatform) {
  struct Case {
    std::uint16_t code;
    int failures;
    std::uint16_t result;
    int calls;
    std::uint32_t slept;
  } cases[] = {
      {dos::kInvalidFunction, 1000, 0, 1, 0},  // no file-sharing support counts as locked
      {dos::kInvalidHandle, 1000, dos::kInvalidHandle, 1, 0},
      {dos::kLockViolation, 2, 0, 3, 200},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir / "f", std::string(300, 'x'));
    TestPlatform tp;
    SharedFile file;
    ASSERT_TRUE(SharedOpen(file, dir / "f"));
    int failures = c.failures;
    tp.BeforeCall = [&](Op op) -> std::uint16_t {
      if ((op != Op::Lock && op != Op::Unlock) || failures == 0) return 0;
      --failures;
      return c.code;
    };
    EXPECT_EQ(SharedLock(file, 0, 224), c.result) << c.code;
    EXPECT_EQ(tp.Calls(Op::Lock), c.calls) << c.code;
    EXPECT_EQ(tp.SleptMilliseconds, c.slept) << c.code;
    if (c.code == dos::kInvalidFunction) {
      EXPECT_EQ(SharedUnlock(file, 0, 224), 0);
    }
    SharedClose(file);
  }
}

TEST(SharedFile, LockReleasedByAnotherProcessIsGranted) {
  ScratchDir dir;
  WriteFileBytes(dir / "lastcall.fd", std::string(224, '\0'));
  TestPlatform tp;
  tp.RealSleep = true;
  SharedFile file;
  ASSERT_TRUE(SharedOpen(file, dir / "lastcall.fd"));
  LockHolder other(dir / "lastcall.fd", 0, 224, 1000);
  ASSERT_TRUE(other.Locked());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SharedLock(file, 0, 224), 0);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(waited.count(), 800);
  EXPECT_LT(waited.count(), 5000);
  EXPECT_GT(tp.Calls(Op::Lock), 1);
  EXPECT_LT(tp.Calls(Op::Lock), ShareRetryLimit);
  EXPECT_EQ(SharedUnlock(file, 0, 224), 0);
  SharedClose(file);
}

TEST(SharedFile, LockHeldThroughoutGives33AfterEveryAttempt) {
  ScratchDir dir;
  WriteFileBytes(dir / "inbound.his", std::string(1020, '\0'));
  TestPlatform tp;  // counted sleeps: the fifteen seconds pass at once
  SharedFile file;
  ASSERT_TRUE(SharedOpen(file, dir / "inbound.his"));
  LockHolder other(dir / "inbound.his", 918, 102, -1);
  ASSERT_TRUE(other.Locked());
  EXPECT_EQ(SharedLock(file, 900, 102), dos::kLockViolation);  // overlaps the held range
  EXPECT_EQ(tp.Calls(Op::Lock), ShareRetryLimit);
  EXPECT_EQ(tp.SleptMilliseconds, 15000u);
  EXPECT_EQ(SharedLock(file, 0, 102), 0);  // a range nobody holds
  EXPECT_EQ(SharedUnlock(file, 0, 102), 0);
  SharedClose(file);
}

TEST(SharedFile, FileExists) {
  ScratchDir dir;
  WriteFileBytes(dir / "Fax.Log", "x");
  WriteFileBytes(dir / "ro.log", "x");
  ::chmod((dir / "ro.log").c_str(), 0444);
  ::mkdir((dir / "sub").c_str(), 0755);
  EXPECT_TRUE(FileExists(dir / "Fax.Log"));
  EXPECT_TRUE(FileExists(dir / "FAX.LOG"));  // letter case does not matter
  EXPECT_TRUE(FileExists(dir / "ro.log"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir / "sub"));
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(dir / "missing/fax.log"));
  EXPECT_FALSE(FileExists("Q:\\FAX.LOG"));  // no such drive
}

TEST(SharedFile, FileFoundMatchesFilesNotDirectories) {
  ScratchDir dir;
  WriteFileBytes(dir / "7.msg", "x");
  WriteFileBytes(dir / "notes.txt.bak", "x");
  ::mkdir((dir / "dir.old").c_str(), 0755);
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {dir / "*.MSG", true},        {dir / "7.MSG", true},  {dir / "?.msg", true},
      {dir / "*.TXT", false},       {dir / "*.OLD", false}, {dir / "dir.old", false},
      {dir / "missing/*.*", false}, {dir / "8.msg", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileFound(c.name), c.found) << c.name;
}

TEST(SharedFile, TempFileName) {
  TestPlatform tp;
  struct Case {
    platform::LocalDateTime now;
    const char* dir;
    const char* name;
  } cases[] = {
      {{1995, 3, 7, 2, 1, 2, 3, 4}, "C:\\MAIL", "C:\\MAIL\\00060018"},
      {{1995, 3, 7, 2, 1, 2, 3, 4}, "C:\\MAIL\\", "C:\\MAIL\\00060018"},
      {{1995, 3, 7, 2, 1, 2, 3, 4}, "", "00060018"},
      {{1995, 3, 7, 2, 1, 2, 3, 4}, "C:", "C:\\00060018"},
      {{1995, 3, 7, 2, 1, 2, 3, 4}, "/var/spool/mail", "/var/spool/mail/00060018"},
      {{1995, 3, 7, 2, 0, 2, 3, 4}, "", "00000018"},      // hour 0
      {{1995, 3, 7, 2, 23, 59, 59, 99}, "", "38BF422B"},  // both products past 65535
  };
  for (const Case& c : cases) {
    tp.FixedNow = c.now;
    EXPECT_EQ(TempFileName(c.dir), std::string_view(c.name)) << c.dir;
  }
}

}  // namespace
}  // namespace tarnwell
