#include "platform/hostcalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/doserror.h"

namespace tarnwell::platform {
namespace {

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

// A console stream is named as it is, not as a path.
std::uint16_t StreamFailed(int err, const std::string& stream) {
  NoteFailure({"write", stream, std::strerror(err)});
  return DosErrorFromErrno(err);
}

}  // namespace

std::uint16_t DosErrorFromErrno(int err, const std::string* hostPath) {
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

std::uint16_t Failed(const char* operation, int err, const std::string& hostPath) {
  std::string cause = std::strerror(err);
  const std::uint16_t code = DosErrorFromErrno(err, &hostPath);
  NoteFailure({operation, AbsolutePath(hostPath), std::move(cause)});
  return code;
}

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

int RetryOpen(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::uint16_t WriteAll(int fd, const char* data, std::size_t size, const std::string& stream) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return StreamFailed(errno, stream);
    }
    if (n == 0) return StreamFailed(ENOSPC, stream);
    done += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

}  // namespace tarnwell::platform
