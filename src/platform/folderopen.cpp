// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/folderopen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/hostcalls.h"
#include "platform/syscalls.h"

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
    if (fd_ >= 0) Sys().Close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// openat(2), made again while a signal interrupts it, unless a break ends the wait.
int RetryOpenAt(int dirfd, const char* name, int flags, mode_t mode = 0) {
  const bool breakBefore = BreakArrived();
  int fd;
  do {
    fd = Sys().OpenAt(dirfd, name, flags, mode);
  } while (fd < 0 && errno == EINTR && RetryAfterSignal(breakBefore));
  return fd;
}

constexpr int kFolderPath = O_PATH | O_DIRECTORY | O_CLOEXEC;
// How a file read is opened: never in a way that waits (a FIFO without a writer) or
// makes a terminal this process's own.
constexpr int kNeverWaits = O_NONBLOCK | O_NOCTTY;

// openat2(2) from the current directory, made again while a signal interrupts it.
int RetryOpenAt2(const char* path, open_how& how) {
  const bool breakBefore = BreakArrived();
  int fd;
  do {
    fd = Sys().OpenAt2(AT_FDCWD, path, &how, sizeof how);
  } while (fd < 0 && errno == EINTR && RetryAfterSignal(breakBefore));
  return fd;
}

// An open of name in dirfd that failed with err: a socket, or a FIFO that nobody reads
// opened for writing without waiting, gives ENXIO, which is told apart by what the name
// is.
int OpenFailure(int dirfd, const char* name, int err) {
  struct stat st {};
  if (err != ENXIO || Sys().FStatAt(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return err;
  const int refused = RefusalOfType(st.st_mode);
  return refused != 0 ? refused : err;
}

// Whether a link may be followed to target: owned by root, by this program's user, or
// by the target's owner.
bool TrustedLink(const struct stat& link, const struct stat& target) {
  return link.st_uid == 0 || link.st_uid == ::geteuid() || link.st_uid == target.st_uid;
}

// The text of the link open on link (an O_PATH descriptor); 0 or the errno.
int LinkText(int link, std::string& text) {
  char buffer[PATH_MAX];
  const ssize_t n = Sys().ReadLinkAt(link, "", buffer, sizeof buffer);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
  text.assign(buffer, static_cast<std::size_t>(n));
  return 0;
}

// Walks path from the folder base name by name, following only the links the rule
// allows; links counts those followed so far. 0 and out an O_PATH descriptor of the
// folder reached, or the errno.
int Walk(int base, const std::string& path, int& links, int& out) {
  Descriptor at(RetryOpenAt(path.starts_with('/') ? AT_FDCWD : base,
                            path.starts_with('/') ? "/" : ".", kFolderPath));
  if (at.Get() < 0) return errno;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    Descriptor next(RetryOpenAt(at.Get(), name.c_str(),
                                name == ".." ? kFolderPath : O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return errno;
    struct stat st {};
    if (Sys().FStat(next.Get(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMostLinks) return ELOOP;
      std::string target;
      if (const int err = LinkText(next.Get(), target)) return err;
      int reached = -1;
      if (const int err = Walk(at.Get(), target, links, reached)) return err;
      next.Reset(reached);
      struct stat folder {};
      if (Sys().FStat(next.Get(), &folder) != 0) return errno;
      if (!TrustedLink(st, folder)) return kRefusedLinkOwner;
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
  // (or a kernel without openat2) is walked name by name, the links judged one by one.
  open_how how{};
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
  const bool onlyFind = (flags & O_PATH) != 0;
  Descriptor file(
      RetryOpenAt(in.Get(), name.c_str(), flags | O_NOFOLLOW | (onlyFind ? 0 : kNeverWaits)));
  if (file.Get() < 0 && errno != ELOOP) return OpenFailure(in.Get(), name.c_str(), errno);
  if (file.Get() >= 0) {
    struct stat st {};
    if (Sys().FStat(file.Get(), &st) != 0) return errno;
    // Found by O_PATH, a link at the name is the link itself: followed below.
    if (!onlyFind || !S_ISLNK(st.st_mode)) {
      if (const int refused = onlyFind ? 0 : RefusalOfType(st.st_mode)) return refused;
      fd = file.Release();
      return 0;
    }
  }
  // A link at the name: what it says, read from the link itself, is opened by the same
  // rules, and the link judged by what it led to.
  const Descriptor link(RetryOpenAt(in.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat linkInfo {
  }, target{};
  if (link.Get() < 0 || Sys().FStat(link.Get(), &linkInfo) != 0) return errno;
  if (!S_ISLNK(linkInfo.st_mode)) return kRefusedSymbolicLink;  // swapped since it was looked at
  if (++links > kMostLinks) return ELOOP;
  std::string to;
  if (const int err = LinkText(link.Get(), to)) return err;
  if (!to.starts_with('/') && !folder.empty())
    to = folder + (folder.ends_with('/') ? "" : "/") + to;
  int opened = -1;
  if (const int err = OpenToReadFollowing(to, flags, links, opened)) return err;
  file.Reset(opened);
  if (Sys().FStat(file.Get(), &target) != 0) return errno;
  if (!TrustedLink(linkInfo, target)) return kRefusedLinkOwner;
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
  // Opened as it is, then judged: a FIFO opens at once without blocking (or not at all
  // when nobody reads it), a terminal is not taken, and a device node (which only root
  // can make) is not touched before it is closed again. O_NONBLOCK does nothing to a
  // regular file.
  Descriptor file(RetryOpenAt(dirfd, name.c_str(), flags | O_NOFOLLOW | kNeverWaits));
  if (file.Get() < 0)
    return errno == ELOOP ? kRefusedSymbolicLink : OpenFailure(dirfd, name.c_str(), errno);
  struct stat open {};
  if (Sys().FStat(file.Get(), &open) != 0) return errno;
  if (const int refused = RefusalOfType(open.st_mode)) return refused;
  // Another name of the file may be anywhere on the file system, and anyone's.
  if (open.st_nlink > 1) return kRefusedHardLinks;
  fd = file.Release();
  return 0;
}

int CreateNewAt(int dirfd, const std::string& name, int& fd) {
  fd = RetryOpenAt(dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? errno : 0;
}

}  // namespace tarnwell::platform
