// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the built program by the kill tests (LD_PRELOAD). It counts the writes
// made to the file whose name (the last part of its path) TARNWELL_KILL_FILE gives, and
// just before write number TARNWELL_KILL_AT (from 1) it kills the process with SIGKILL,
// as kill -9 would: every write before it reached the file whole, none after it did.
// TARNWELL_KILL_COUNT names a file that is kept holding the number counted so far. A
// descriptor is looked at once between its open and its close.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);

using CloseCall = int (*)(int);

long gCount = 0;
// What is known of each descriptor: 0 nothing yet, 1 open on the file, 2 not.
constexpr int kKnown = 4096;
unsigned char gKnown[kKnown];

// True when the descriptor is open on the file the tests name.
bool NamesTheFile(int fd) {
  const char* name = std::getenv("TARNWELL_KILL_FILE");
  if (name == nullptr) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char* last = std::strrchr(path, '/');
  return std::strcmp(last != nullptr ? last + 1 : path, name) == 0;
}

bool Counted(int fd) {
  if (fd < 0 || fd >= kKnown) return NamesTheFile(fd);
  if (gKnown[fd] == 0) gKnown[fd] = NamesTheFile(fd) ? 1 : 2;
  return gKnown[fd] == 1;
}

void BeforeWrite(int fd) {
  if (!Counted(fd)) return;
  ++gCount;
  if (const char* countFile = std::getenv("TARNWELL_KILL_COUNT")) {
    static const auto realWrite = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
    const int out = ::open(countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
      char digits[32];
      const int length = std::snprintf(digits, sizeof digits, "%ld\n", gCount);
      static_cast<void>(realWrite(out, digits, static_cast<size_t>(length)));
      ::close(out);
    }
  }
  const char* at = std::getenv("TARNWELL_KILL_AT");
  if (at != nullptr && std::atol(at) == gCount) ::raise(SIGKILL);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<PwriteCall>(::dlsym(RTLD_NEXT, "pwrite"));
  BeforeWrite(fd);
  return real(fd, buffer, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<PwriteCall>(::dlsym(RTLD_NEXT, "pwrite64"));
  BeforeWrite(fd);
  return real(fd, buffer, count, offset);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
  BeforeWrite(fd);
  return real(fd, buffer, count);
}

extern "C" int close(int fd) {
  static const auto real = reinterpret_cast<CloseCall>(::dlsym(RTLD_NEXT, "close"));
  if (fd >= 0 && fd < kKnown) gKnown[fd] = 0;
  return real(fd);
}
