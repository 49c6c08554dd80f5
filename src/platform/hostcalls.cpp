// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/hostcalls.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/doserror.h"
#include "platform/syscalls.h"

namespace tarnwell::platform {
namespace {

volatile sig_atomic_t gBreak = 0;

extern "C" void OnBreak(int) { gBreak = 1; }

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* OrCurrent(const std::string& path) { return path.empty() ? "." : path.c_str(); }

// path from the root: a relative path (the current directory for "") gets the current
// directory before it, so that a report read elsewhere, in a journal say, names the
// place. As it is when the current directory cannot be told.
std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string current(PATH_MAX, '\0');
  if (::getcwd(current.data(), current.size()) == nullptr) return path;
  current.resize(std::char_traits<char>::length(current.c_str()));
  if (path.empty() || path == ".") return current;
  if (path.starts_with("./")) return AbsolutePath(path.substr(2));
  return current == "/" ? "/" + path : current + "/" + path;
}

// The words of a refusal, or of the system for an errno.
const char* CauseOf(int err) {
  switch (err) {
    case kRefusedFifo: return "is a FIFO, not a regular file";
    case kRefusedSocket: return "is a socket, not a regular file";
    case kRefusedDevice: return "is a device, not a regular file";
    case kRefusedSymbolicLink: return "is a symbolic link, not a regular file";
    case kRefusedHardLinks: return "has more than one hard link";
    case kRefusedLinkOwner: return "is reached through a symbolic link another user made";
    case kRefusedOwner: return "belongs to another user";
    default: return std::strerror(err);
  }
}

}  // namespace

int RefusalOfType(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return kRefusedFifo;
  if (S_ISSOCK(mode)) return kRefusedSocket;
  if (S_ISLNK(mode)) return kRefusedSymbolicLink;
  return kRefusedDevice;
}

std::uint16_t DosErrorFromErrno(int err, const std::string* hostPath) {
  if (err < 0) return dos::kAccessDenied;  // a refusal of the platform's own
  switch (err) {
    case 0: return dos::kOk;
    case ENOENT:
      if (hostPath != nullptr && !IsDirectory(ParentOf(*hostPath))) return dos::kPathNotFound;
      return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY: return dos::kAccessDenied;
    case EBADF: return dos::kInvalidHandle;
    case ENOMEM: return dos::kNotEnoughMemory;
    case EEXIST: return dos::kFileExists;
    case EXDEV: return dos::kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kDiskFull;
    case EAGAIN: return dos::kLockViolation;
    case EINVAL: return dos::kInvalidData;
    case EIO: return dos::kReadFault;
    default: return dos::kGeneralFailure;
  }
}

Status Failed(const char* operation, int err, const std::string& hostPath) {
  return FailedAs(DosErrorFromErrno(err, &hostPath), operation, err, hostPath);
}

Status FailedAs(std::uint16_t code, const char* operation, int err, const std::string& hostPath) {
  return Status::Failure(code, operation, AbsolutePath(hostPath), CauseOf(err));
}

void CatchBreaks() {
  struct sigaction sa {};
  sa.sa_handler = OnBreak;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a call that waits (a lock, a sleep) returns at the signal, so that
  // the wait can end.
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

bool BreakArrived() { return gBreak != 0; }

bool RetryAfterSignal(bool breakBefore) { return breakBefore || gBreak == 0; }

LocalDateTime LocalDateTimeAt(std::int64_t seconds, std::uint16_t hundredths) {
  tm local{};
  const auto secs = static_cast<time_t>(seconds);
  ::localtime_r(&secs, &local);
  LocalDateTime at;
  at.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
  at.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
  at.Day = static_cast<std::uint16_t>(local.tm_mday);
  at.DayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  at.Hour = static_cast<std::uint16_t>(local.tm_hour);
  at.Minute = static_cast<std::uint16_t>(local.tm_min);
  // A leap second shows as the last second of its minute.
  at.Second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  at.Hundredths = hundredths;
  return at;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(OrCurrent(path), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(OrCurrent(path), &st) == 0 && S_ISDIR(st.st_mode);
}

Status WriteAll(int fd, const char* data, std::size_t size, const std::string& stream) {
  // A console stream is named as it is, not as a path.
  auto failed = [&](int err) {
    return Status::Failure(DosErrorFromErrno(err), "write", stream, CauseOf(err));
  };
  const bool breakBefore = BreakArrived();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = Sys().Write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR && RetryAfterSignal(breakBefore)) continue;
    if (n < 0) return failed(errno);
    if (n == 0) return failed(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

}  // namespace tarnwell::platform
