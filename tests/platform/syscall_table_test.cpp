// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform's fallbacks and retries, each taken by putting a failing function
// in the system-call table: renameat2 refused (EINVAL, ENOSYS) with and without hard
// links, no openat2, no lock support, fchown and fchmod refused, short writes, EINTR at
// every call that can wait. Whatever a fallback or a probe after a failure does, the
// failure reported is the first one, with its own cause.
#include "platform/syscalls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/faxlog.h"
#include "msgarea/msgfolderarea.h"
#include "platform/doserror.h"
#include "platform/linux_platform.h"
#include "receivelog/append.h"
#include "receivelog/reader.h"
#include "run/settings.h"
#include "support/sharedfile.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::platform {
namespace {

namespace fs = std::filesystem;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

Platform& Host() { return LinuxHost(); }

// A call of the table that fails with an errno for its next times calls (every call
// when times is negative), then makes the real call.
template <typename F>
struct Faulty;
template <typename R, typename... A>
struct Faulty<R (*)(A...)> {
  template <auto Member>
  struct Of {
    static inline int err = 0;
    static inline int times = 0;
    static R Call(A... args) {
      if (times != 0) {
        if (times > 0) --times;
        errno = err;
        return static_cast<R>(-1);
      }
      return (RealSystemCalls().*Member)(args...);
    }
  };
};

template <auto Member>
void FailCall(int err, int times = 1) {
  using Call =
      typename Faulty<std::remove_reference_t<decltype(Sys().*Member)>>::template Of<Member>;
  Call::err = err;
  Call::times = times;
  Sys().*Member = &Call::Call;
}

std::string Cause(int err) { return std::strerror(err); }

class SyscallTable : public ::testing::Test {
 protected:
  void TearDown() override { Sys() = RealSystemCalls(); }
  ScratchDir dir;
};

TEST_F(SyscallTable, RenameWithoutRenameat2LinksThenUnlinksOrSaysWhy) {
  const std::string from = dir / "0A1B2C3D", to = dir / "2.msg";
  struct Case {
    const char* What;
    std::function<void()> Refuse;
    bool Renamed;
    int Err;  // the cause of a rename that failed
  };
  const Case cases[] = {
      {"renameat2 refuses the flag", [] { FailCall<&SystemCalls::RenameAt2>(EINVAL); }, true, 0},
      {"no renameat2", [] { FailCall<&SystemCalls::RenameAt2>(ENOSYS); }, true, 0},
      {"no hard links either",
       [] {
         FailCall<&SystemCalls::RenameAt2>(EINVAL);
         FailCall<&SystemCalls::LinkAt>(EPERM);
       },
       false, EPERM},
      {"a read-only file system", [] { FailCall<&SystemCalls::RenameAt2>(EROFS); }, false, EROFS},
      {"the old name cannot go",
       [] {
         FailCall<&SystemCalls::RenameAt2>(EINVAL);
         FailCall<&SystemCalls::UnlinkAt>(EROFS);
       },
       false, EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes(from, "message");
    c.Refuse();
    const Status renamed = Host().Rename(from, to);
    Sys() = RealSystemCalls();
    if (c.Renamed) {
      EXPECT_TRUE(renamed.Ok()) << renamed.Text();
      EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"2.msg"});
      struct stat st {};
      ASSERT_EQ(::stat(to.c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u);  // the moment of two names is over
    } else {
      EXPECT_EQ(renamed.Code(), dos::kAccessDenied);
      EXPECT_EQ(renamed.Text(), "rename: " + to + ": " + Cause(c.Err));
      EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"0A1B2C3D"});
    }
    fs::remove(from);
    fs::remove(to);
  }
  // The fallback never replaces either.
  WriteFileBytes(from, "new");
  WriteFileBytes(to, "stored");
  FailCall<&SystemCalls::RenameAt2>(EINVAL);
  EXPECT_EQ(Host().Rename(from, to).Text(), "rename: " + to + ": " + Cause(EEXIST));
  EXPECT_EQ(ReadFileBytes(to), "stored");
}

// The message's rename refused, then the probe of the number it aimed at (missing): the
// pass explains the rename, once, in its own words.
TEST_F(SyscallTable, ARefusedRenameOfAMessageIsExplainedByItsOwnCause) {
  struct Case {
    const char* What;
    std::function<void()> Refuse;
    int Err;
  };
  const Case cases[] = {
      {"a file system remounted read-only", [] { FailCall<&SystemCalls::RenameAt2>(EROFS, -1); },
       EROFS},
      {"neither renameat2's flag nor hard links",
       [] {
         FailCall<&SystemCalls::RenameAt2>(EINVAL, -1);
         FailCall<&SystemCalls::LinkAt>(EPERM, -1);
       },
       EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    testing::TestPlatform host;
    ApplyDefaults();
    fs::create_directories(dir / "netmail");
    TheSettings.FaxInLog = dir / "FAXIN.LOG";
    TheSettings.NetmailPath = dir / "netmail/";
    TheSettings.FaxInbound = "/var/spool/fax/";
    TheSettings.Address = NetAddress{2, 250, 42, 0};
    WriteFileBytes(dir / "FAXIN.LOG", testing::FaxLog({"FAX0001.FAX", "FAX0002.FAX"}));
    c.Refuse();
    ProcessFaxLog();
    Sys() = RealSystemCalls();
    const std::string line = "tarnwell: rename: " + (dir / "netmail/2.msg") + ": " + Cause(c.Err);
    const std::string waiting =
        "tarnwell: 2 faxes wait in " + (dir / "FAXIN.LOG") + " for the next run";
    EXPECT_EQ(host.ErrorLines, (std::vector<std::string>{line, line, waiting}));
    EXPECT_TRUE(ListDir(dir / "netmail").empty());
    EXPECT_EQ(ReadFileBytes(dir / "FAXIN.LOG"), testing::FaxLog({"FAX0001.FAX", "FAX0002.FAX"}));
  }
}

TEST_F(SyscallTable, FirstFailuresStandThroughTheCleanUpAfterThem) {
  // A flush that fails before a message's rename: the temporary file goes, and the
  // failure is the flush's.
  MsgFolderArea area;
  area.SetPath(dir.Path());
  area.BeginMessage();
  area.PutLine("text");
  FailCall<&SystemCalls::FSync>(EIO);
  const Status stored = area.WriteMessage();
  EXPECT_EQ(stored.Code(), 1);
  EXPECT_EQ(stored.Text(), "sync: " + std::string(area.TempName().view()) + ": " + Cause(EIO));
  area.Discard();
  EXPECT_TRUE(ListDir(dir.Path()).empty());

  // A line that does not fit on the disk, whose cut back fails too: the write's.
  const std::string log = dir / "FAXIN.LOG";
  FailCall<&SystemCalls::PWrite>(ENOSPC);
  FailCall<&SystemCalls::FTruncate>(EIO);
  const Status appended = AppendReceiveLogLine(log, "line");
  EXPECT_EQ(appended.Code(), dos::kDiskFull);
  EXPECT_EQ(appended.Text(), "write: " + log + ": " + Cause(ENOSPC));
  EXPECT_FALSE(testing::PathExists(log));
}

TEST_F(SyscallTable, OpensWithoutOpenat2WalkTheFoldersAndJudgeTheirLinks) {
  FailCall<&SystemCalls::OpenAt2>(ENOSYS, -1);
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "mine");
  FileHandle file = kNoFile;
  ASSERT_EQ(Host().CreateNew(dir / "mine/FAX.LOG", file), dos::kOk);
  std::uint32_t moved = 0;
  EXPECT_EQ(Host().Write(file, "line\r\n", 6, moved), dos::kOk);
  EXPECT_EQ(Host().Close(file), dos::kOk);
  ASSERT_EQ(Host().Open(dir / "mine/fax.log", kOpenReadWrite, file), dos::kOk);
  char bytes[6] = {};
  EXPECT_EQ(Host().Read(file, bytes, 6, moved), dos::kOk);
  EXPECT_EQ(std::string(bytes, moved), "line\r\n");
  EXPECT_EQ(Host().Close(file), dos::kOk);
  EXPECT_EQ(Host().Rename(dir / "mine/FAX.LOG", dir / "mine/OLD.LOG"), dos::kOk);
  EXPECT_EQ(ListDir(dir / "real"), std::vector<std::string>{"OLD.LOG"});
  if (::geteuid() == 0) {
    // Another user's link is refused by the walk as by openat2.
    ASSERT_EQ(::lchown((dir / "mine").c_str(), 4242, 4242), 0);
    const Status refused = Host().CreateNew(dir / "mine/NEW.LOG", file);
    EXPECT_EQ(refused.Code(), dos::kAccessDenied);
    EXPECT_EQ(refused.Cause(), "is reached through a symbolic link another user made");
    EXPECT_EQ(ListDir(dir / "real"), std::vector<std::string>{"OLD.LOG"});
  }
}

TEST_F(SyscallTable, LocksUnsupportedAreNoFailure) {
  WriteFileBytes(dir / "FAXIN.LOG", "log\r\n");
  for (int err : {EINVAL, ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(err);
    FailCall<&SystemCalls::LockRange>(err, -1);
    FailCall<&SystemCalls::Flock>(err, -1);
    SharedFile log;
    ASSERT_TRUE(SharedOpen(log, dir / "FAXIN.LOG"));
    EXPECT_EQ(Host().Lock(log.Handle, 0, 0), dos::kInvalidFunction);
    EXPECT_EQ(SharedLock(log, 0, 0), dos::kOk);
    EXPECT_EQ(SharedUnlock(log, 0, 0), dos::kOk);
    EXPECT_EQ(Host().WaitForSoleUse(log.Handle), dos::kInvalidFunction);
  }
}

// The new receive log takes the old one's owner on its own descriptor; an owner that
// cannot be given is no failure, permissions that cannot be set are, and the log is
// then shortened in place instead.
TEST_F(SyscallTable, ARefusedFchownIsNoFailureARefusedFchmodIs) {
  const std::string path = dir / "FAXIN.LOG";
  const std::string header = "header\r\n", done = "done\r\n", failed = "failed\r\n";
  Unhandled unhandled;
  unhandled.HeaderEnd = static_cast<std::int64_t>(header.size());
  NoteFailed(unhandled,
             {unhandled.HeaderEnd + static_cast<std::int64_t>(done.size()),
              unhandled.HeaderEnd + static_cast<std::int64_t>(done.size() + failed.size())});
  unhandled.From = static_cast<std::int64_t>(header.size() + done.size() + failed.size());
  for (const bool chmodRefused : {false, true}) {
    SCOPED_TRACE(chmodRefused ? "fchmod refused" : "fchown refused");
    WriteFileBytes(path, header + done + failed);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    FailCall<&SystemCalls::FChown>(EPERM, -1);
    if (chmodRefused) FailCall<&SystemCalls::FChmod>(EPERM, -1);
    EXPECT_EQ(KeepOnlyUnhandled(path, unhandled), dos::kOk);
    Sys() = RealSystemCalls();
    // What stays is the header and the failed line (in place, with empty lines where
    // lines moved away).
    const std::string kept = ReadFileBytes(path);
    EXPECT_TRUE(kept.starts_with(header) && kept.ends_with(failed) &&
                kept.find(done) == std::string::npos)
        << kept;
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"FAXIN.LOG"});
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Shortened in place, the log is the old file; else a new one of this user's.
    EXPECT_EQ(after.st_ino == before.st_ino, chmodRefused);
    EXPECT_EQ(after.st_uid, chmodRefused ? before.st_uid : ::geteuid());
  }
}

TEST_F(SyscallTable, ShortWritesAreContinuedAndNoProgressIsAFullDisk) {
  Sys().PWrite = [](int fd, const void* buffer, std::size_t count, off_t offset) {
    return RealSystemCalls().PWrite(fd, buffer, count > 1 ? count / 2 : count, offset);
  };
  Sys().Write = [](int fd, const void* buffer, std::size_t count) {
    return RealSystemCalls().Write(fd, buffer, count > 1 ? count / 2 : count);
  };
  const std::string bytes(1000, 'x');
  FileHandle file = kNoFile;
  ASSERT_EQ(Host().CreateNew(dir / "file", file), dos::kOk);
  std::uint32_t written = 0;
  EXPECT_EQ(Host().Write(file, bytes.data(), 1000, written), dos::kOk);
  EXPECT_EQ(written, 1000u);
  EXPECT_EQ(ReadFileBytes(dir / "file"), bytes);
  // The console, here a pipe in place of standard output.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(pipeFds[1], STDOUT_FILENO);
  const Status shown = Host().ConsoleWriteLine("a console line");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(pipeFds[1]);
  char out[64] = {};
  const ssize_t got = ::read(pipeFds[0], out, sizeof out);
  ::close(pipeFds[0]);
  EXPECT_TRUE(shown.Ok());
  EXPECT_EQ(std::string(out, got > 0 ? static_cast<std::size_t>(got) : 0), "a console line\n");

  Sys().PWrite = [](int, const void*, std::size_t, off_t) -> ssize_t { return 0; };
  const Status full = Host().Write(file, bytes.data(), 10, written);
  EXPECT_EQ(full.Code(), dos::kDiskFull);
  EXPECT_EQ(full.Text(), "write: " + (dir / "file") + ": " + Cause(ENOSPC));
  EXPECT_EQ(Host().Close(file), dos::kOk);
}

// A signal that interrupts a call (EINTR) makes it again, once for each call that can
// be interrupted; only a break ends a wait (tested with real signals elsewhere).
TEST_F(SyscallTable, EveryCallASignalInterruptsIsMadeAgain) {
  WriteFileBytes(dir / "FAXIN.LOG", "log\r\n");
  FileHandle file = kNoFile;
  struct Call {
    const char* What;
    std::function<void()> Interrupt;
    std::function<Status()> Make;
  };
  const Call calls[] = {
      {"openat", [] { FailCall<&SystemCalls::OpenAt>(EINTR); },
       [&] { return Host().Open(dir / "FAXIN.LOG", kOpenReadWrite, file); }},
      {"openat2", [] { FailCall<&SystemCalls::OpenAt2>(EINTR); },
       [&] { return Host().Open(dir / "FAXIN.LOG", kOpenReadOnly, file); }},
      {"pread", [] { FailCall<&SystemCalls::PRead>(EINTR); },
       [&] {
         char byte = 0;
         std::uint32_t got = 0;
         Status read = Host().Open(dir / "FAXIN.LOG", kOpenReadOnly, file);
         if (read.Ok()) read = Host().Read(file, &byte, 1, got);
         return read.Ok() && (got != 1 || byte != 'l') ? Status(dos::kReadFault) : read;
       }},
      {"pwrite", [] { FailCall<&SystemCalls::PWrite>(EINTR); },
       [&] {
         std::uint32_t written = 0;
         Status wrote = Host().Open(dir / "FAXIN.LOG", kOpenReadWrite, file);
         if (wrote.Ok()) wrote = Host().Write(file, "L", 1, written);
         return wrote;
       }},
      {"ftruncate", [] { FailCall<&SystemCalls::FTruncate>(EINTR); },
       [&] {
         Status cut = Host().Open(dir / "FAXIN.LOG", kOpenReadWrite, file);
         return cut.Ok() ? Host().Truncate(file, 5) : cut;
       }},
      {"fsync", [] { FailCall<&SystemCalls::FSync>(EINTR); },
       [&] {
         Status synced = Host().Open(dir / "FAXIN.LOG", kOpenReadOnly, file);
         return synced.Ok() ? Host().Sync(file) : synced;
       }},
      {"fsync of a folder", [] { FailCall<&SystemCalls::FSync>(EINTR); },
       [&] { return Host().SyncDirectory(dir.Path()); }},
      {"fcntl lock", [] { FailCall<&SystemCalls::LockRange>(EINTR); },
       [&] {
         Status locked = Host().Open(dir / "FAXIN.LOG", kOpenReadWrite, file);
         return locked.Ok() ? Host().Lock(file, 0, 0) : locked;
       }},
      {"flock", [] { FailCall<&SystemCalls::Flock>(EINTR); },
       [&] {
         Status held = Host().Open(dir / "FAXIN.LOG", kOpenReadOnly, file);
         return held.Ok() ? Host().WaitForSoleUse(file) : held;
       }},
      {"write to the console", [] { FailCall<&SystemCalls::Write>(EINTR); },
       [&] {
         // Standard output goes nowhere meanwhile.
         const int saved = ::dup(STDOUT_FILENO);
         const int null = ::open("/dev/null", O_WRONLY);
         ::dup2(null, STDOUT_FILENO);
         const Status shown = Host().ConsoleWriteLine("a console line");
         ::dup2(saved, STDOUT_FILENO);
         ::close(saved);
         ::close(null);
         return shown;
       }},
      {"nanosleep", [] { FailCall<&SystemCalls::NanoSleep>(EINTR); },
       [&] {
         const auto start = std::chrono::steady_clock::now();
         Host().SleepMilliseconds(20);
         return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(20)
                    ? Status()
                    : Status(dos::kGeneralFailure);
       }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.What);
    file = kNoFile;
    c.Interrupt();
    const Status made = c.Make();
    EXPECT_TRUE(made.Ok()) << made.Code() << " " << made.Text();
    if (file != kNoFile) {
      EXPECT_EQ(Host().Close(file), dos::kOk);
    }
    Sys() = RealSystemCalls();
  }
  EXPECT_EQ(ReadFileBytes(dir / "FAXIN.LOG"), "Log\r\n");
}

}  // namespace
}  // namespace tarnwell::platform
