// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwell::platform {
namespace {

constexpr SystemCalls kReal = {
    .OpenAt = [](int dirfd, const char* path, int flags,
                 mode_t mode) { return ::openat(dirfd, path, flags, mode); },
    .OpenAt2 =
        [](int dirfd, const char* path, open_how* how, std::size_t size) {
          return static_cast<int>(::syscall(SYS_openat2, dirfd, path, how, size));
        },
    .Close = ::close,
    .PRead = ::pread,
    .PWrite = ::pwrite,
    .Write = ::write,
    .FTruncate = ::ftruncate,
    .FSync = ::fsync,
    .FStat = ::fstat,
    .FStatAt = ::fstatat,
    .FChmod = ::fchmod,
    .FChown = ::fchown,
    .FAccessAt = ::faccessat,
    .ReadLinkAt = ::readlinkat,
    .RenameAt = ::renameat,
    .RenameAt2 = ::renameat2,
    .LinkAt = ::linkat,
    .UnlinkAt = ::unlinkat,
    .LockRange = [](int fd, int command,
                    struct flock* range) { return ::fcntl(fd, command, range); },
    .Flock = ::flock,
    .NanoSleep = ::nanosleep,
};

}  // namespace

SystemCalls gSystemCalls = kReal;

const SystemCalls& RealSystemCalls() { return kReal; }

}  // namespace tarnwell::platform
