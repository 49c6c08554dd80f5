// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/doserror.h"
#include "platform/folderopen.h"
#include "platform/hostcalls.h"
#include "platform/linux_platform.h"

namespace tarnwell::platform {
namespace {

// The name of user id uid and its primary group, from the system's user database.
bool LookUpUser(uid_t uid, std::string& name, gid_t& group) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  name = found->pw_name;
  group = found->pw_gid;
  return true;
}

}  // namespace

Status RunAsFolderOwner(std::string_view directory, std::string& user) {
  user.clear();
  if (::geteuid() != 0) return dos::kOk;
  std::string host;
  if (Status status = ResolveHostPath(directory, host); !status.Ok()) return status;
  // The folder is reached by the rule every write follows: a link another user planted
  // on the way makes no one its owner. A folder not there yet is its parent's to make.
  int fd = -1;
  for (;;) {
    const int err = OpenFolder(host, fd);
    if (err == 0) break;
    if ((err != ENOENT && err != ENOTDIR) || host.empty() || host == "/") {
      return Failed("open folder", err, host.empty() ? "." : host);
    }
    while (!host.empty() && host.back() == '/' && host != "/") host.pop_back();
    const std::size_t slash = host.find_last_of('/');
    host = slash == std::string::npos ? "" : host.substr(0, slash == 0 ? 1 : slash);
  }
  struct stat st;
  const int statErr = ::fstat(fd, &st) == 0 ? 0 : errno;
  ::close(fd);
  if (statErr != 0) return Failed("stat", statErr, host);
  if (st.st_uid == 0) {
    user = "root";
    return dos::kOk;
  }
  std::string name;
  gid_t group = st.st_gid;
  const bool named = LookUpUser(st.st_uid, name, group);
  // The user's own groups, as a login gives them; an id without a name keeps the
  // folder's group alone.
  const int groupsSet = named ? ::initgroups(name.c_str(), group) : ::setgroups(1, &group);
  if (groupsSet != 0 || ::setgid(group) != 0 || ::setuid(st.st_uid) != 0) {
    return Failed("become the folder's owner", errno, host);
  }
  // Root given up for good: it cannot be taken back.
  if (::setuid(0) == 0) return Failed("become the folder's owner", EPERM, host);
  user = named ? name : std::to_string(st.st_uid);
  return dos::kOk;
}

}  // namespace tarnwell::platform
