// SPDX-License-Identifier: GPL-2.0-or-later
// A second process that holds a byte-range lock on a file, for tests of lock
// conflicts between processes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tarnwell::testing {

class LockHolder {
 public:
  // Forks a child that opens path on its own, write-locks length bytes from offset
  // (an open-file-description lock when ofd, else a classic fcntl lock) and returns
  // once the lock is held. With holdMilliseconds >= 0 the child releases the lock after
  // that long; otherwise it holds it until this object is destroyed.
  LockHolder(const std::string& path, off_t offset, off_t length, int holdMilliseconds,
             bool ofd = false) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = offset;
      fl.l_len = length;
      char status = (fd >= 0 && ::fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &fl) == 0) ? 'L' : 'E';
      if (::write(ready[1], &status, 1) != 1) ::_exit(1);  // the parent then sees no lock
      pollfd wait{release_[0], POLLIN, 0};
      if (holdMilliseconds >= 0) {
        static_cast<void>(::poll(&wait, 1, holdMilliseconds));
        fl.l_type = F_UNLCK;
        static_cast<void>(::fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &fl));
      }
      char byte;
      while (::read(release_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char status = 0;
    locked_ = ::read(ready[0], &status, 1) == 1 && status == 'L';
    ::close(ready[0]);
  }

  ~LockHolder() { Release(); }

  // Ends the child, which releases its lock, and waits for it.
  void Release() {
    if (release_[1] >= 0) ::close(release_[1]);
    release_[1] = -1;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // True once the child holds the lock.
  bool Locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};

}  // namespace tarnwell::testing
