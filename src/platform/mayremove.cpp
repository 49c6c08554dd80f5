#include "platform/mayremove.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/doserror.h"
#include "platform/folderopen.h"
#include "platform/hostcalls.h"
#include "platform/linux_platform.h"

namespace tarnwell::platform {
namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// True when the inode flags of fd mark it immutable or append-only, either of which
// refuses an unlink or a rename at or over it. A file system without the flags, or a
// descriptor they cannot be asked through, marks nothing.
bool Pinned(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// 0 or the errno that an unlink of name in the folder dirfd would meet, as far as the
// permissions tell.
int RemovalRefused(int dirfd, const std::string& name) {
  struct stat folder {};
  struct stat file {};
  if (::fstat(dirfd, &folder) != 0) return errno;
  if (::fstatat(dirfd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(file.st_mode)) return EISDIR;
  if (::faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && folder.st_uid != user && file.st_uid != user) {
    return EACCES;
  }
  if (Pinned(dirfd)) return EPERM;
  // The file's own flags can be asked only through a descriptor of it; a link at the
  // name is never followed, and a file that cannot be opened here keeps its secret.
  if (S_ISREG(file.st_mode)) {
    Descriptor opened;
    opened.fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened.fd >= 0 && Pinned(opened.fd)) return EPERM;
  }
  return 0;
}

}  // namespace

std::uint16_t MayRemoveFile(std::string_view path) {
  std::string host;
  if (std::uint16_t code = ResolveHostPath(path, host)) return code;
  if (host.empty()) return dos::kFileNotFound;
  std::string folderPath, name;
  SplitHostPath(host, folderPath, name);
  Descriptor folder;
  int err = OpenFolder(folderPath, folder.fd);
  if (err == 0) err = RemovalRefused(folder.fd, name);
  return err == 0 ? dos::kOk : Failed("delete", err, host);
}

}  // namespace tarnwell::platform
