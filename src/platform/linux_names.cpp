// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform's names in folders: deleting, renaming and replacing files, and
// the questions asked of a name (the same file? what is it? may a file be made in this
// folder?). Every name is reached through its folder by the folder rule (folderopen.h).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/doserror.h"
#include "platform/hostcalls.h"
#include "platform/lettercase.h"
#include "platform/linux_host.h"
#include "platform/linux_platform.h"

namespace tarnwell::platform {
namespace {

// fstatat(2) of name in dirfd, the name itself, never what a link there leads to; 0 or
// the errno.
int StatName(int dirfd, const std::string& name, struct stat& st) {
  return Sys().FStatAt(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Finds host by the folder rule and asks fstat(2) of what it names, as written first;
// 0 or the errno or refusal, host the path tried last.
int StatByRule(std::string& host, struct stat& st) {
  return AsWrittenFirst(host, [&](const std::string& p) {
    int fd = -1;
    if (const int err = OpenToRead(p, O_PATH | O_CLOEXEC, fd)) return err;
    const int err = Sys().FStat(fd, &st) == 0 ? 0 : errno;
    Sys().Close(fd);
    return err;
  });
}

// True when the inode flags of fd mark it immutable or append-only, either of which
// refuses an unlink or a rename at or over it. A file system without the flags, or a
// descriptor they cannot be asked through, marks nothing.
bool Pinned(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// 0 or the errno that an unlink of name in the folder dirfd would meet, as far as the
// permissions and the inode flags tell.
int RemovalRefused(int dirfd, const std::string& name) {
  struct stat folder {};
  struct stat file {};
  if (Sys().FStat(dirfd, &folder) != 0) return errno;
  if (const int err = StatName(dirfd, name, file)) return err;
  if (S_ISDIR(file.st_mode)) return EISDIR;
  if (Sys().FAccessAt(dirfd, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && folder.st_uid != user &&
      file.st_uid != user) {
    return EACCES;
  }
  if (Pinned(dirfd)) return EPERM;
  // The file's own flags can be asked only through a descriptor of it; a link at the
  // name is never followed, and a file that cannot be opened here keeps its secret.
  if (S_ISREG(file.st_mode)) {
    const int fd =
        Sys().OpenAt(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0) {
      const bool pinned = Pinned(fd);
      Sys().Close(fd);
      if (pinned) return EPERM;
    }
  }
  return 0;
}

}  // namespace

// ==== Delete ==========================================================================

Status LinuxPlatform::Delete(std::string_view path) {
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  if (host.empty()) return dos::kFileNotFound;
  // A link at the name goes itself, never what it leads to; a second name of a file
  // goes alone, and the file stays under its others.
  const int err = AsWrittenFirst(host, [&](const std::string& p) {
    return InFolder(p, [](int dirfd, const std::string& name) {
      struct stat st;
      if (const int missing = StatName(dirfd, name, st)) return missing;
      if (S_ISDIR(st.st_mode)) return EISDIR;  // a directory is never deleted here
      return Sys().UnlinkAt(dirfd, name.c_str(), 0) == 0 ? 0 : errno;
    });
  });
  return err == 0 ? Status() : Failed("delete", err, host);
}

// ==== Rename, which never replaces ====================================================
// renameat2 with RENAME_NOREPLACE; where the file system refuses the flag, a hard link
// under the new name and the old name removed, so that for a moment the file has two
// names (and a run that ends just then leaves both: the file is complete under either).
// A target in another letter case counts as taken too.

Status LinuxPlatform::Rename(std::string_view from, std::string_view to, OtherCases others,
                             SearchToken search) {
  std::string hostFrom, hostTo;
  if (Status status = HostPathAsWritten(from, hostFrom); !status.Ok()) return status;
  if (Status status = HostPathAsWritten(to, hostTo); !status.Ok()) return status;
  if (hostFrom.empty()) return dos::kFileNotFound;
  if (hostTo.empty()) return dos::kAccessDenied;
  if (TakenInOtherCase(hostTo, others, search))
    return FailedAs(dos::kAccessDenied, "rename", EEXIST, hostTo);
  int err = RenameNoReplace(hostFrom, hostTo);
  if (err == ENOENT || err == ENOTDIR) {
    // A name on the way is missing as written: both paths as stored, the target again
    // in any letter case.
    bool fromFound = false, toFound = false;
    std::string storedFrom = ResolveCase(hostFrom, &fromFound);
    std::string storedTo = ResolveCase(hostTo, &toFound);
    if (toFound) return FailedAs(dos::kAccessDenied, "rename", EEXIST, storedTo);
    if (!fromFound) return Failed("rename", ENOENT, storedFrom);
    if (storedFrom != hostFrom || storedTo != hostTo) err = RenameNoReplace(storedFrom, storedTo);
    hostTo = std::move(storedTo);
  }
  if (err == 0) return dos::kOk;
  return err == EEXIST ? FailedAs(dos::kAccessDenied, "rename", err, hostTo)
                       : Failed("rename", err, hostTo);
}

// Whether the target of a rename is taken in another letter case, as others says it is
// found out: not at all (Unused), from the folder watch where it can tell for the
// search handed over (FreeAtLastSearch), else by looking it up, which leaves hostTo as
// stored.
bool LinuxPlatform::TakenInOtherCase(std::string& hostTo, OtherCases others, SearchToken search) {
  if (others == OtherCases::Unused) return false;
  if (others == OtherCases::FreeAtLastSearch) {
    const FolderWatch::Answer answer = searches_.CreatedSinceSearch(hostTo, search);
    if (answer != FolderWatch::Answer::Unknown) return answer == FolderWatch::Answer::Created;
  }
  bool found = false;
  hostTo = ResolveCase(hostTo, &found);
  return found;
}

int LinuxPlatform::RenameNoReplace(const std::string& from, const std::string& to) {
  return InFolders(from, to, [&](int fromFolder, const char* a, int toFolder, const char* b) {
    if (Sys().RenameAt2(fromFolder, a, toFolder, b, RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    if (Sys().LinkAt(fromFolder, a, toFolder, b, 0) != 0) return errno;
    if (Sys().UnlinkAt(fromFolder, a, 0) == 0) return 0;
    // The old name stays: the new one goes again, so that the file is not left with two.
    const int unlinkErr = errno;
    static_cast<void>(Sys().UnlinkAt(toFolder, b, 0));
    return unlinkErr;
  });
}

// ==== Replace =========================================================================
// A plain rename over the old name, in one step. Only a regular file is replaced, and
// only by a regular file with no other name, which this user or the old file's owner
// owns: a file someone put at the new file's name meanwhile (a hard link to a file of
// root's, say) is never moved into the old one's place.

Status LinuxPlatform::Replace(std::string_view from, std::string_view to) {
  std::string hostFrom, hostTo;
  if (Status status = HostPathAsWritten(from, hostFrom); !status.Ok()) return status;
  if (Status status = HostPathAsWritten(to, hostTo); !status.Ok()) return status;
  if (hostFrom.empty()) return dos::kFileNotFound;
  if (hostTo.empty()) return dos::kPathNotFound;
  struct stat old {};
  const int oldErr = AsWrittenFirst(hostTo, [&](const std::string& p) {
    return InFolder(p,
                    [&](int dirfd, const std::string& name) { return StatName(dirfd, name, old); });
  });
  if (oldErr == 0 && !S_ISREG(old.st_mode))
    return Failed("replace", RefusalOfType(old.st_mode), hostTo);
  const uid_t oldOwner = oldErr == 0 ? old.st_uid : ::geteuid();
  const int err = AsWrittenFirst(hostFrom, [&](const std::string& p) {
    return InFolders(p, hostTo, [&](int fromFolder, const char* a, int toFolder, const char* b) {
      struct stat st {};
      if (const int missing = StatName(fromFolder, a, st)) return missing;
      if (const int refused = RefusalOfType(st.st_mode)) return refused;
      if (st.st_nlink > 1) return static_cast<int>(kRefusedHardLinks);
      if (st.st_uid != ::geteuid() && st.st_uid != oldOwner) return static_cast<int>(kRefusedOwner);
      return Sys().RenameAt(fromFolder, a, toFolder, b) == 0 ? 0 : errno;
    });
  });
  return err == 0 ? Status() : Failed("replace", err, hostFrom);
}

// ==== Questions asked of a name =======================================================

Status LinuxPlatform::SameFile(FileHandle file, std::string_view path, bool& same) {
  same = false;
  struct stat open {};
  if (Sys().FStat(file, &open) != 0) return Failed("stat", errno, positions_.PathOf(file));
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  struct stat named {};
  if (host.empty() || StatByRule(host, named) != 0) return dos::kOk;
  same = open.st_dev == named.st_dev && open.st_ino == named.st_ino;
  return dos::kOk;
}

Status LinuxPlatform::MayCreateIn(std::string_view directory) {
  std::string host;
  if (Status status = HostPathAsWritten(directory, host); !status.Ok()) return status;
  const int err = AsWrittenFirst(host, [&](const std::string& p) {
    int dirfd = -1;
    if (const int missing = OpenFolder(p, dirfd)) return missing;
    const int denied = Sys().FAccessAt(dirfd, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    Sys().Close(dirfd);
    return denied;
  });
  if (err == 0) return dos::kOk;
  const std::string& named = host.empty() ? std::string(".") : host;
  if (err == ENOENT || err == ENOTDIR) return FailedAs(dos::kPathNotFound, "create", err, named);
  return Failed("create", err, named);
}

Status LinuxPlatform::MayRemove(std::string_view path) {
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  if (host.empty()) return dos::kFileNotFound;
  const int err = AsWrittenFirst(host, [&](const std::string& p) {
    return InFolder(
        p, [&](int dirfd, const std::string& name) { return RemovalRefused(dirfd, name); });
  });
  return err == 0 ? Status(dos::kOk) : Failed("delete", err, host);
}

Status LinuxPlatform::GetAttributes(std::string_view path, std::uint8_t& attributes) {
  attributes = 0;
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  if (host.empty()) return dos::kFileNotFound;
  struct stat st {};
  if (const int err = StatByRule(host, st)) return Failed("stat", err, host);
  if (S_ISDIR(st.st_mode)) {
    attributes = kAttrDirectory;
  } else {
    attributes = kAttrArchive;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttrReadOnly;
  }
  return dos::kOk;
}

}  // namespace tarnwell::platform
