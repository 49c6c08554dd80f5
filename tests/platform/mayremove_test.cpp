// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a file could be removed from its folder, asked without removing it: the
// folder's write permission, the sticky bit and its owners, the immutable and
// append-only flags, and what is at the name. Changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "testlib/test_platform.h"

namespace tarnwell::platform {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

constexpr uid_t kNobody = 65534;

// Runs body in a child process as an ordinary user (when root) and returns its result.
int AsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) ? body() : 99);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets or clears an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL); false where the file
// system or the user cannot.
bool SetFlag(const std::string& path, int flag, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

TEST(MayRemove, AskedOfTheFolderAndTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t fileOwner;
    int flag;  // an inode flag on the folder (folderFlag) or the file
    bool folderFlag;
    bool asNobody;
    std::string name;  // in the folder; "log" is a file, "sub" a folder, "missing" nothing
    int expected;
  } cases[] = {
      {"a folder open to all", 0777, 0, 0, false, true, "log", dos::kOk},
      {"a folder only root writes", 0755, kNobody, 0, false, true, "log", dos::kAccessDenied},
      {"a sticky folder, another user's file", 01777, 0, 0, false, true, "log", dos::kAccessDenied},
      {"a sticky folder, the user's own file", 01777, kNobody, 0, false, true, "log", dos::kOk},
      {"a sticky folder, for root", 01777, kNobody, 0, false, false, "log", dos::kOk},
      {"an immutable folder", 0755, 0, FS_IMMUTABLE_FL, true, false, "log", dos::kAccessDenied},
      {"an append-only folder", 0755, 0, FS_APPEND_FL, true, false, "log", dos::kAccessDenied},
      {"an append-only file", 0755, 0, FS_APPEND_FL, false, false, "log", dos::kAccessDenied},
      {"an immutable file", 0755, 0, FS_IMMUTABLE_FL, false, false, "log", dos::kAccessDenied},
      {"a folder at the name", 0777, 0, 0, false, false, "sub", dos::kAccessDenied},
      {"nothing at the name", 0777, 0, 0, false, false, "missing", dos::kFileNotFound},
  };
  std::string notRun;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const std::string folder = dir / "spool";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder + "/sub");
    WriteFileBytes(folder + "/log", "x");
    ASSERT_EQ(::chown((folder + "/log").c_str(), c.fileOwner, c.fileOwner), 0);
    ::chmod(folder.c_str(), c.folderMode);
    const std::string flagged = c.folderFlag ? folder : folder + "/log";
    if (c.flag != 0 && !SetFlag(flagged, c.flag, true)) {
      notRun += std::string(notRun.empty() ? "" : ", ") + c.what;
      continue;
    }
    const std::string path = folder + "/" + c.name;
    const auto ask = [&] { return static_cast<int>(Current().MayRemove(path)); };
    EXPECT_EQ(c.asNobody ? AsNobody(ask) : ask(), c.expected);
    if (c.flag != 0) SetFlag(flagged, c.flag, false);
    EXPECT_TRUE(testing::PathExists(folder + "/log"));
  }
  if (!notRun.empty()) GTEST_SKIP() << "no inode flags on this file system for: " << notRun;
}

}  // namespace
}  // namespace tarnwell::platform
