// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform's locks: byte-range locks of open file descriptions, and the hold
// of a file for sole use.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/doserror.h"
#include "platform/hostcalls.h"
#include "platform/linux_host.h"

namespace tarnwell::platform {
namespace {

Status RangeLock(FileHandle file, short type, std::uint32_t offset, std::uint32_t length,
                 const std::string& host) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  while (Sys().LockRange(file, F_OFD_SETLK, &fl) != 0) {
    const int err = errno;
    if (err == EINTR) continue;  // F_OFD_SETLK does not wait: nothing for a break to end
    if (err == EAGAIN || err == EACCES) return dos::kLockViolation;
    // No lock support here (EINVAL: a kernel or file system without OFD locks).
    if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL)
      return dos::kInvalidFunction;
    return Failed("lock", err, host);
  }
  return dos::kOk;
}

}  // namespace

// ==== Byte-range locks ================================================================
// Open-file-description locks: they belong to the open file, not the process, so
// closing another descriptor of the same file never drops them, and they conflict with
// the classic fcntl locks other programs take on the same bytes. A lock held by another
// process is refused at once (33); the caller chooses how long to try again.

Status LinuxPlatform::Lock(FileHandle file, std::uint32_t offset, std::uint32_t length) {
  return RangeLock(file, F_WRLCK, offset, length, positions_.PathOf(file));
}

Status LinuxPlatform::Unlock(FileHandle file, std::uint32_t offset, std::uint32_t length) {
  return RangeLock(file, F_UNLCK, offset, length, positions_.PathOf(file));
}

// ==== Sole use ========================================================================
// flock() locks belong to the open file description and do not interact with the
// fcntl and OFD byte-range locks, so a writer appending under its range lock is never
// held up by a run that holds the file for sole use. The wait has no end of its own:
// the holder's close ends it, or a break.

Status LinuxPlatform::WaitForSoleUse(FileHandle file) {
  const bool breakBefore = BreakArrived();
  while (Sys().Flock(file, LOCK_EX) != 0) {
    const int err = errno;
    if (err == EINTR && RetryAfterSignal(breakBefore)) continue;
    if (err == EINTR) return dos::kLockViolation;  // a break ends the wait
    // No support is no failure: the callers go on without the hold.
    if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) return dos::kInvalidFunction;
    return Failed("lock", err, positions_.PathOf(file));
  }
  return dos::kOk;
}

}  // namespace tarnwell::platform
