// SPDX-License-Identifier: GPL-2.0-or-later
// A run as root writes as the netmail folder's owner, on the built program: every file
// it leaves (message, history, last call, activity log) is that user's, and the receive
// log in that user's folder is erased as that user erases it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A user and a group no file of the machine belongs to, without a name.
constexpr uid_t kOwner = 64123;
constexpr gid_t kOwnerGroup = 64124;

void GiveTo(const std::string& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
}

struct Owned {
  uid_t Uid = 0;
  gid_t Gid = 0;
};
Owned OwnerOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
  return {st.st_uid, st.st_gid};
}

TEST(RunAsRoot, WritesAsTheNetmailFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  E2eDir e2e;
  fs::permissions(e2e.dir.Path(), fs::perms(0755));
  fs::permissions(e2e.work, fs::perms(0755));
  for (const char* folder : {"netmail", "fd", "spool", "logs"}) {
    fs::create_directory(e2e.InWork(folder));
    GiveTo(e2e.InWork(folder), kOwner, kOwnerGroup);
  }
  e2e.Write("TARNWELL.CFG",
            Config("netmail", "spool/fax.log", "FD_PATH fd\nLOG_FILE logs/tarnwell.log\n"));
  e2e.Write("spool/fax.log", FaxLog({"FAX0001.FAX"}));
  GiveTo(e2e.InWork("spool/fax.log"), kOwner, kOwnerGroup);

  const RunResult r = e2e.RunAtFixedTime({});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
  EXPECT_FALSE(PathExists(e2e.InWork("spool/fax.log")));
  for (const char* file :
       {"netmail/2.msg", "fd/INBOUND.HIS", "fd/LASTCALL.FD", "logs/tarnwell.log"}) {
    const Owned owned = OwnerOf(e2e.InWork(file));
    EXPECT_EQ(owned.Uid, kOwner) << file;
    EXPECT_EQ(owned.Gid, kOwnerGroup) << file;
  }

  // A netmail folder not made yet is its parent's owner's to make: the run is that
  // user's, who may not write in a folder of root's.
  fs::remove_all(e2e.InWork("netmail"));
  GiveTo(e2e.work, kOwner, kOwnerGroup);
  fs::create_directory(e2e.InWork("rootlogs"));
  fs::permissions(e2e.InWork("rootlogs"), fs::perms(0755));
  e2e.Write("TARNWELL.CFG", Config("netmail", "spool/fax.log", "LOG_FILE rootlogs/tarnwell.log\n"));
  const RunResult other = e2e.RunAtFixedTime({});
  EXPECT_EQ(other.ExitCode, 5) << other.Stdout;
  EXPECT_TRUE(other.Stderr.starts_with("Runtime error 5\n")) << other.Stderr;
  EXPECT_TRUE(ListDir(e2e.InWork("rootlogs")).empty());
}

}  // namespace
}  // namespace tarnwell::testing
