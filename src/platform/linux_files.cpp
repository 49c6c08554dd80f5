// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform's open files: opening, creating, reading, writing, flushing, and
// their permissions and owners. Every file is reached through its folder by the folder
// rule (folderopen.h).
#include <fcntl.h>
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

// A create refused because the name is taken: the DOS answer is "exists" (80), and a
// folder in the way is what explains it to the sysop.
Status NameTaken(const std::string& host) {
  return FailedAs(dos::kFileExists, "create", IsDirectory(host) ? EISDIR : EEXIST, host);
}

// Makes move(done), a pread or pwrite of the bytes after the first done, until count
// bytes are moved, again after a signal: moving a file's bytes is no wait, and ends
// soon. Success; the failure of a call; or, for a call that moves no byte, success when
// nothingMoved is 0, else the failure of that errno. Failures name operation and the
// path of the open file.
template <typename Move>
Status MoveAll(const char* operation, const FilePositions& files, int file, std::uint32_t count,
               std::uint32_t& done, int nothingMoved, Move move) {
  while (done < count) {
    const ssize_t n = move(done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(operation, errno, files.PathOf(file));
    if (n == 0)
      return nothingMoved == 0 ? Status() : Failed(operation, nothingMoved, files.PathOf(file));
    done += static_cast<std::uint32_t>(n);
  }
  return dos::kOk;
}

Status SyncDescriptor(int fd, const char* operation, const std::string& host) {
  while (Sys().FSync(fd) != 0) {
    if (errno != EINTR) return Failed(operation, errno, host);
  }
  return dos::kOk;
}

}  // namespace

// ==== Opening and creating ============================================================
// A file read is found by the link rule and must be a regular file; a file written is
// reached through its folder, never through a link at its name, and must be a regular
// file with no other name. A file made new is created exclusively under its name as
// written and keeps its folder while it is open (FolderPins).

Status LinuxPlatform::Open(std::string_view path, std::uint8_t mode, FileHandle& file) {
  file = kNoFile;
  int flags = O_CLOEXEC;
  switch (mode & 0x07) {
    case 0: flags |= O_RDONLY; break;
    case 1: flags |= O_WRONLY; break;
    case 2: flags |= O_RDWR; break;
    default: return dos::kInvalidAccessCode;
  }
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  if (host.empty()) return dos::kFileNotFound;
  int fd = -1;
  const int err =
      (flags & O_ACCMODE) == O_RDONLY
          ? AsWrittenFirst(host, [&](const std::string& p) { return OpenToRead(p, flags, fd); })
          : OpenExisting(host, flags, fd);
  if (err != 0) return Failed("open", err, host);
  file = Opened(fd, host);
  return dos::kOk;
}

// A file that exists in any letter case is emptied, once it is known to be a regular
// file; a missing one is created under its name as written.
Status LinuxPlatform::Create(std::string_view path, FileHandle& file) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC;
  file = kNoFile;
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  if (host.empty()) return dos::kPathNotFound;
  int fd = -1;
  int err = OpenExisting(host, kFlags, fd);
  // A file made under the name meanwhile is opened as it stands.
  if (err == ENOENT) err = CreateNewIn(host, fd, false);
  if (err == EEXIST) err = OpenExisting(host, kFlags, fd);
  if (err == 0) {
    while (Sys().FTruncate(fd, 0) != 0) {
      if (errno == EINTR) continue;
      err = errno;
      Discard(fd);
      break;
    }
  }
  if (err != 0) return Failed("create", err, host);
  file = Opened(fd, host);
  return dos::kOk;
}

Status LinuxPlatform::CreateNew(std::string_view path, FileHandle& file, OtherCases others) {
  file = kNoFile;
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  if (host.empty()) return dos::kPathNotFound;
  // Whether the name is taken in another letter case is asked first, unless the caller
  // knows those are unused; the exclusive create itself tells whether it is taken as
  // written.
  if (others == OtherCases::Taken) {
    bool taken = false;
    host = ResolveCase(host, &taken);
    if (taken) return NameTaken(host);
  }
  int fd = -1;
  const int err = AsWrittenFirst(
      host, [&](const std::string& p) { return CreateNewIn(p, fd, true); }, LookUp::Directories);
  if (err == EEXIST) return NameTaken(host);
  if (err != 0) return Failed("create", err, host);
  file = Opened(fd, host);
  return dos::kOk;
}

Status LinuxPlatform::Close(FileHandle file) {
  if (file < 0) return dos::kInvalidHandle;
  const std::string host = positions_.PathOf(file);
  positions_.Forget(file);
  pins_.Unpin(file);
  // Linux releases the descriptor even when close reports an error; retrying could
  // close a descriptor reused by now, so EINTR is not retried here.
  if (Sys().Close(file) != 0 && errno != EINTR) return Failed("close", errno, host);
  return dos::kOk;
}

int LinuxPlatform::OpenExisting(std::string& host, int flags, int& fd) {
  return AsWrittenFirst(host, [&](const std::string& p) {
    return InFolder(p, [&](int dirfd, const std::string& name) {
      return OpenRegularAt(dirfd, name, flags, fd);
    });
  });
}

int LinuxPlatform::CreateNewIn(const std::string& host, int& fd, bool pin) {
  std::string folder, name;
  SplitHostPath(host, folder, name);
  if (name.empty()) return EISDIR;
  if (!pin) return WithFolder(folder, [&](int dirfd) { return CreateNewAt(dirfd, name, fd); });
  if (const int pinned = pins_.Of(folder); pinned >= 0) {
    const int err = CreateNewAt(pinned, name, fd);
    if (err == 0) pins_.Keep(fd, folder, ::fcntl(pinned, F_DUPFD_CLOEXEC, 0));
    return err;
  }
  int dirfd = -1;
  if (const int err = OpenFolder(folder, dirfd)) return err;
  if (const int err = CreateNewAt(dirfd, name, fd)) {
    Sys().Close(dirfd);
    return err;
  }
  pins_.Keep(fd, folder, dirfd);
  return 0;
}

FileHandle LinuxPlatform::Opened(int fd, const std::string& host) {
  positions_.Start(fd, host);
  return fd;
}

void LinuxPlatform::Discard(int fd) {
  pins_.Unpin(fd);
  Sys().Close(fd);
}

// ==== Reading and writing =============================================================
// Reads and writes name their position (pread, pwrite); a partial transfer is
// continued, and one interrupted by a signal made again, so only a real failure
// reaches the caller.

Status LinuxPlatform::Seek(FileHandle file, std::int64_t position) {
  if (position < 0) return dos::kInvalidData;
  std::int64_t* at = positions_.Of(file);
  if (at == nullptr) return dos::kInvalidHandle;
  *at = position;
  return dos::kOk;
}

Status LinuxPlatform::Read(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  std::int64_t* at = positions_.Of(file);
  if (at == nullptr) return dos::kInvalidHandle;
  auto* out = static_cast<char*>(buffer);
  // A read that finds nothing more is at the end of the file.
  Status status = MoveAll("read", positions_, file, count, got, 0, [&](std::uint32_t done) {
    return Sys().PRead(file, out + done, count - done, static_cast<off_t>(*at + done));
  });
  *at += got;
  return status;
}

Status LinuxPlatform::Write(FileHandle file, const void* buffer, std::uint32_t count,
                            std::uint32_t& written) {
  written = 0;
  std::int64_t* at = positions_.Of(file);
  if (at == nullptr) return dos::kInvalidHandle;
  const auto* in = static_cast<const char*>(buffer);
  // A write that takes nothing finds the disk full.
  Status status =
      MoveAll("write", positions_, file, count, written, ENOSPC, [&](std::uint32_t done) {
        return Sys().PWrite(file, in + done, count - done, static_cast<off_t>(*at + done));
      });
  *at += written;
  return status;
}

Status LinuxPlatform::FileSize(FileHandle file, std::int64_t& size) {
  struct stat st;
  if (Sys().FStat(file, &st) != 0) return Failed("stat", errno, positions_.PathOf(file));
  size = st.st_size;
  return dos::kOk;
}

Status LinuxPlatform::Truncate(FileHandle file, std::int64_t size) {
  while (Sys().FTruncate(file, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return Failed("truncate", errno, positions_.PathOf(file));
  }
  return dos::kOk;
}

Status LinuxPlatform::Sync(FileHandle file) {
  return SyncDescriptor(file, "sync", positions_.PathOf(file));
}

Status LinuxPlatform::SyncDirectory(std::string_view path) {
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  // What is missing here is a directory: path not found.
  Status result;
  const int err = AsWrittenFirst(host, [&](const std::string& p) {
    return WithFolder(p, [&](int dirfd) {
      result = SyncDescriptor(dirfd, "sync folder", p);
      return 0;
    });
  });
  if (err == 0) return result;
  return err == ENOENT ? FailedAs(dos::kPathNotFound, "open folder", err, host)
                       : Failed("open folder", err, host);
}

// ==== Permissions and owners ==========================================================
// No file the programs write is ever made a program: execute, set-user-ID and
// set-group-ID bits are never set. A new file made to stand in an old one's place (a
// receive log rewritten) takes the old one's owner where it may, but never a
// permission from a file of another user: another user's bits on one of this user's
// files would be theirs to choose.

Status LinuxPlatform::GetPermissions(FileHandle file, std::uint16_t& permissions) {
  struct stat st;
  if (Sys().FStat(file, &st) != 0) return Failed("stat", errno, positions_.PathOf(file));
  permissions = static_cast<std::uint16_t>(st.st_mode & 0777);
  return dos::kOk;
}

Status LinuxPlatform::SetPermissions(FileHandle file, std::uint16_t permissions) {
  if (Sys().FChmod(file, static_cast<mode_t>(permissions & 0666)) != 0) {
    return Failed("set permissions", errno, positions_.PathOf(file));
  }
  return dos::kOk;
}

Status LinuxPlatform::TakeOwnerOf(FileHandle file, FileHandle previous) {
  struct stat made {
  }, old{};
  if (Sys().FStat(file, &made) != 0) return Failed("stat", errno, positions_.PathOf(file));
  if (Sys().FStat(previous, &old) != 0) return Failed("stat", errno, positions_.PathOf(previous));
  // The file has another name: whose it is, and whose its bits, tells nothing.
  if (old.st_nlink > 1) return dos::kOk;
  if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
      Sys().FChown(file, old.st_uid, old.st_gid) != 0 &&
      Sys().FChown(file, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither could be given: the new file keeps this process's owner and group.
  }
  const mode_t bits =
      old.st_uid == ::geteuid() ? old.st_mode & 0666 : made.st_mode & old.st_mode & 0666;
  if (Sys().FChmod(file, bits) != 0)
    return Failed("set permissions", errno, positions_.PathOf(file));
  return dos::kOk;
}

}  // namespace tarnwell::platform
