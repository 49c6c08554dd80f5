#include "platform/folderopen.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tarnwell::platform {
namespace {

// As many links on one path as the kernel follows itself.
constexpr int kMostLinks = 40;

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

int RetryOpenAt(int dirfd, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dirfd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

constexpr int kFolderPath = O_PATH | O_DIRECTORY | O_CLOEXEC;

// openat2(2) from the current directory, made again while a signal interrupts it.
int RetryOpenAt2(const char* path, open_how& how) {
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// Whether a link may be followed to target: owned by root, by this program's user, or
// by the target's owner.
bool TrustedLink(const struct stat& link, const struct stat& target) {
  return link.st_uid == 0 || link.st_uid == ::geteuid() || link.st_uid == target.st_uid;
}

// Walks path from the folder base name by name, following only the links the rule
// allows; links counts those followed so far. 0 and out an O_PATH descriptor of the
// folder reached, or the errno.
int Walk(int base, const std::string& path, int& links, int& out) {
  Descriptor at(RetryOpenAt(path.starts_with('/') ? AT_FDCWD : base, path.starts_with('/') ? "/" : ".", kFolderPath));
  if (at.Get() < 0) return errno;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    Descriptor next(RetryOpenAt(at.Get(), name.c_str(), name == ".." ? kFolderPath : O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return errno;
    struct stat st {};
    if (::fstat(next.Get(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMostLinks) return ELOOP;
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(next.Get(), "", target, sizeof target);
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) >= sizeof target) return ENAMETOOLONG;
      int reached = -1;
      if (const int err = Walk(at.Get(), std::string(target, static_cast<std::size_t>(n)), links, reached)) return err;
      next.Reset(reached);
      struct stat folder {};
      if (::fstat(next.Get(), &folder) != 0) return errno;
      if (!TrustedLink(st, folder)) return EACCES;
    } else if (!S_ISDIR(st.st_mode)) {
      return ENOTDIR;
    }
    at.Reset(next.Release());
  }
  out = at.Release();
  return 0;
}

}  // namespace

void SplitHostPath(const std::string& host, std::string& folder, std::string& name) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = host;
    return;
  }
  folder = slash == 0 ? "/" : host.substr(0, slash);
  name = host.substr(slash + 1);
}

int OpenFolder(const std::string& folder, int& fd) {
  fd = -1;
  const char* const path = folder.empty() ? "." : folder.c_str();
  // A path without links, the usual case, is opened in one call; one with a link on it
  // is walked name by name, the links judged one by one.
  open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  Descriptor opened(RetryOpenAt2(path, how));
  if (opened.Get() < 0 && errno == EACCES) {
    how.flags = kFolderPath;  // a folder this user may only pass through
    opened.Reset(RetryOpenAt2(path, how));
  }
  if (opened.Get() >= 0) {
    fd = opened.Release();
    return 0;
  }
  if (errno != ELOOP && errno != ENOSYS && errno != EPERM) return errno;
  int links = 0, walked = -1;
  if (const int err = Walk(AT_FDCWD, folder, links, walked)) return err;
  Descriptor reached(walked);
  // Opened for reading, so that its entries can be flushed; a folder this user may
  // only pass through stays a path descriptor.
  Descriptor readable(RetryOpenAt(reached.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fd = readable.Get() >= 0 ? readable.Release() : reached.Release();
  return 0;
}

namespace {

int OpenToReadFollowing(const std::string& host, int flags, int& links, int& fd) {
  fd = -1;
  std::string folder, name;
  SplitHostPath(host, folder, name);
  int dirfd = -1;
  if (const int err = OpenFolder(folder, dirfd)) return err;
  const Descriptor in(dirfd);
  if (name.empty()) name = ".";
  Descriptor file(RetryOpenAt(in.Get(), name.c_str(), flags | O_NOFOLLOW));
  if (file.Get() >= 0 || errno != ELOOP) {
    fd = file.Release();
    return fd >= 0 ? 0 : errno;
  }
  // A link at the name: what it says, read from the link itself, is opened by the same
  // rules, and the link judged by what it led to.
  const Descriptor link(RetryOpenAt(in.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat linkInfo {}, target {};
  if (link.Get() < 0 || ::fstat(link.Get(), &linkInfo) != 0) return errno;
  if (!S_ISLNK(linkInfo.st_mode)) return EACCES;  // swapped since it was looked at
  if (++links > kMostLinks) return ELOOP;
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(link.Get(), "", text, sizeof text);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) >= sizeof text) return ENAMETOOLONG;
  std::string to(text, static_cast<std::size_t>(n));
  if (!to.starts_with('/') && !folder.empty()) to = folder + (folder.ends_with('/') ? "" : "/") + to;
  int opened = -1;
  if (const int err = OpenToReadFollowing(to, flags, links, opened)) return err;
  file.Reset(opened);
  if (::fstat(file.Get(), &target) != 0) return errno;
  if (!TrustedLink(linkInfo, target)) return EACCES;
  fd = file.Release();
  return 0;
}

}  // namespace

int OpenToRead(const std::string& host, int flags, int& fd) {
  int links = 0;
  return OpenToReadFollowing(host, flags, links, fd);
}

int OpenRegularAt(int dirfd, const std::string& name, int flags, int& fd) {
  fd = -1;
  // Opened as it is, then judged: a FIFO opens at once without blocking, a terminal is
  // not taken, and a device node (which only root can make) is not touched before it
  // is closed again. O_NONBLOCK does nothing to a regular file.
  Descriptor file(RetryOpenAt(dirfd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.Get() < 0) return errno == ELOOP || errno == ENXIO ? EACCES : errno;
  struct stat open {};
  if (::fstat(file.Get(), &open) != 0) return errno;
  if (S_ISDIR(open.st_mode)) return EISDIR;
  if (!S_ISREG(open.st_mode)) return EACCES;
  fd = file.Release();
  return 0;
}

int CreateNewAt(int dirfd, const std::string& name, int& fd) {
  fd = RetryOpenAt(dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? errno : 0;
}

}  // namespace tarnwell::platform
