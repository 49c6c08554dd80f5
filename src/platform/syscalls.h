// SPDX-License-Identifier: GPL-2.0-or-later
// The system calls of the Linux platform, reached through one table, as SQLite's Unix
// layer reaches its own: every part of the Linux platform calls the system through
// Sys(), and the platform's own tests put their functions in the table's places to
// make a call fail as a kernel, a file system or a full disk makes it fail (renameat2
// refused, no openat2, no lock support, a short write, EINTR), so that every fallback
// and every retry is taken in a test. The table starts with the real calls;
// RealSystemCalls() gives them back.
#pragma once

#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

namespace tarnwell::platform {

struct SystemCalls {
  // ---- Opening and closing ----
  int (*OpenAt)(int dirfd, const char* path, int flags, mode_t mode);
  // openat2(2), which the C library does not wrap; -1 with errno ENOSYS on a kernel
  // older than 5.6.
  int (*OpenAt2)(int dirfd, const char* path, open_how* how, std::size_t size);
  int (*Close)(int fd);
  // ---- Data ----
  ssize_t (*PRead)(int fd, void* buffer, std::size_t count, off_t offset);
  ssize_t (*PWrite)(int fd, const void* buffer, std::size_t count, off_t offset);
  ssize_t (*Write)(int fd, const void* buffer, std::size_t count);
  int (*FTruncate)(int fd, off_t size);
  int (*FSync)(int fd);
  // ---- What a file is, and who may use it ----
  int (*FStat)(int fd, struct stat* st);
  int (*FStatAt)(int dirfd, const char* path, struct stat* st, int flags);
  int (*FChmod)(int fd, mode_t mode);
  int (*FChown)(int fd, uid_t owner, gid_t group);
  int (*FAccessAt)(int dirfd, const char* path, int mode, int flags);
  ssize_t (*ReadLinkAt)(int dirfd, const char* path, char* buffer, std::size_t size);
  // ---- Names in folders ----
  int (*RenameAt)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*RenameAt2)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
  int (*LinkAt)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*UnlinkAt)(int dirfd, const char* path, int flags);
  // ---- Locks ----
  // fcntl(2) with a lock command (F_OFD_SETLK) and its struct flock.
  int (*LockRange)(int fd, int command, struct flock* range);
  int (*Flock)(int fd, int operation);
  // ---- Waiting ----
  int (*NanoSleep)(const timespec* want, timespec* left);
};

extern SystemCalls gSystemCalls;

// The table in use.
inline SystemCalls& Sys() { return gSystemCalls; }
// The real calls of the system.
[[nodiscard]] const SystemCalls& RealSystemCalls();

}  // namespace tarnwell::platform
