// The Linux operations of the platform: every Platform operation made with the system
// calls of Linux. Its parts beside it: the letter-case lookup (lettercase.cpp), the
// folder searches (foldersearch.cpp) with their watch (folderwatch.cpp), the folders
// that files are created and written through (folderopen.cpp), and the calls they share
// (hostcalls.cpp).
#include "platform/linux_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/doserror.h"
#include "platform/folderopen.h"
#include "platform/foldersearch.h"
#include "platform/hostcalls.h"
#include "platform/hostpath.h"
#include "platform/identity.h"
#include "platform/lettercase.h"
#include "platform/mayremove.h"

namespace tarnwell::platform {
namespace {

volatile sig_atomic_t gBreak = 0;

// The console streams as failures name them.
const std::string kStandardOutput = "standard output";
const std::string kStandardError = "standard error";

extern "C" void OnInterrupt(int) { gBreak = 1; }

bool RealEnv(std::string_view name, std::string& value) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return false;
  value = v;
  return true;
}

// The position of each file this platform opened: where its next read or write goes.
// Reads and writes name it (pread, pwrite), so a seek only notes it down, and the
// kernel's file offset plays no part. The file's host path is kept beside it, for the
// failures of operations on the open file.
class FilePositions {
 public:
  // fd was just opened on hostPath: it stands at its start.
  void Start(int fd, const std::string& hostPath) {
    const auto index = static_cast<std::size_t>(fd);
    if (index >= at_.size()) {
      at_.resize(index + 1, kNotOpen);
      paths_.resize(index + 1);
    }
    at_[index] = 0;
    paths_[index] = hostPath;
  }
  // The host path fd was opened on; "" when this platform has not opened it.
  const std::string& PathOf(int fd) const {
    static const std::string kNone;
    if (fd < 0 || static_cast<std::size_t>(fd) >= at_.size()) return kNone;
    return paths_[static_cast<std::size_t>(fd)];
  }
  void Forget(int fd) {
    if (std::int64_t* at = Of(fd)) *at = kNotOpen;
  }
  // The position of fd, or nullptr when this platform has not opened it.
  std::int64_t* Of(int fd) {
    if (fd < 0 || static_cast<std::size_t>(fd) >= at_.size()) return nullptr;
    std::int64_t& at = at_[static_cast<std::size_t>(fd)];
    return at == kNotOpen ? nullptr : &at;
  }

 private:
  static constexpr std::int64_t kNotOpen = -1;
  std::vector<std::int64_t> at_;
  std::vector<std::string> paths_;
};

// A create refused because the name is taken: the DOS answer is "exists" (80), and a
// folder in the way is what explains it to the sysop.
std::uint16_t NameTaken(const std::string& host) {
  static_cast<void>(Failed("create", IsDirectory(host) ? EISDIR : EEXIST, host));
  return dos::kFileExists;
}

// The folder each file made new was reached through, kept open with it: a
// flush of the folder, a rename or a delete in it while the file is open go to that
// folder, whatever its path names meanwhile, so that a run that must undo what it
// began undoes it where it began, even when the folder was swapped for a link since.
class FolderPins {
 public:
  ~FolderPins() {
    for (const Kept& pin : pins_) ::close(pin.Folder);
  }
  // fd, just opened, was reached through dirfd, the folder named folder, which is kept
  // from now on (and closed with fd).
  void Keep(int fd, const std::string& folder, int dirfd) {
    if (dirfd >= 0) pins_.push_back({fd, Key(folder), dirfd});
  }
  void Unpin(int fd) {
    for (auto it = pins_.begin(); it != pins_.end(); ++it) {
      if (it->File != fd) continue;
      ::close(it->Folder);
      pins_.erase(it);
      return;
    }
  }
  // The folder kept for a file open in the folder named folder, or -1.
  [[nodiscard]] int Of(const std::string& folder) const {
    if (pins_.empty()) return -1;
    const std::string key = Key(folder);
    for (const Kept& pin : pins_) {
      if (pin.Name == key) return pin.Folder;
    }
    return -1;
  }

 private:
  struct Kept {
    int File;
    std::string Name;
    int Folder;
  };
  static std::string Key(const std::string& folder) {
    std::size_t end = folder.size();
    while (end > 1 && folder[end - 1] == '/') --end;
    return folder.substr(0, end);
  }
  std::vector<Kept> pins_;
};

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // A file size limit then fails the write with EFBIG (a full disk, 101) instead of
    // killing the process in the middle of a file.
    ::signal(SIGXFSZ, SIG_IGN);
    const char* noColor = std::getenv("NO_COLOR");
    colour_ = ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
  }

  std::uint16_t ConsoleWriteLine(std::string_view cp437) override {
    std::string line = Cp437ToUtf8(cp437);
    line += '\n';
    return WriteAll(STDOUT_FILENO, line.data(), line.size(), kStandardOutput);
  }

  std::uint16_t ConsoleSetAttribute(std::uint8_t attr) override {
    if (!colour_) return dos::kOk;
    std::string sgr = SgrFor(attr);
    return WriteAll(STDOUT_FILENO, sgr.data(), sgr.size(), kStandardOutput);
  }

  bool BreakPending() override { return gBreak != 0; }

  void ErrorWriteLine(std::string_view text) override {
    std::string line(text);
    line += '\n';
    static_cast<void>(WriteAll(STDERR_FILENO, line.data(), line.size(), kStandardError));
  }

  void ExitProcess(int code) override {
    if (colour_) static_cast<void>(ConsoleSetAttribute(kColourNormal));
    std::exit(code);
  }

  std::uint16_t Open(std::string_view path, std::uint8_t mode, FileHandle& file) override {
    file = kNoFile;
    int flags = O_CLOEXEC;
    switch (mode & 0x07) {
      case 0: flags |= O_RDONLY; break;
      case 1: flags |= O_WRONLY; break;
      case 2: flags |= O_RDWR; break;
      default: return dos::kInvalidAccessCode;
    }
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    if (host.empty()) return dos::kFileNotFound;
    int fd = -1;
    // A file opened for writing is reached through its folder, a regular file only.
    const int err =
        (flags & O_ACCMODE) == O_RDONLY ? OpenToReadAsWritten(host, flags, fd) : OpenExisting(host, flags, fd);
    if (err != 0) return Failed("open", err, host);
    // A directory opens only for reading (writing gives EISDIR, mapped above).
    struct stat st;
    if ((flags & O_ACCMODE) == O_RDONLY && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Failed("open", EISDIR, host);
    }
    file = Opened(fd, host);
    return dos::kOk;
  }

  // A file that exists in any letter case is emptied, once it is known to be a regular
  // file; a missing one is created under its name as written.
  std::uint16_t Create(std::string_view path, FileHandle& file) override {
    constexpr int kFlags = O_RDWR | O_CLOEXEC;
    file = kNoFile;
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    if (host.empty()) return dos::kPathNotFound;
    int fd = -1;
    int err = OpenExisting(host, kFlags, fd);
    // A file made under the name meanwhile is opened as it stands.
    if (err == ENOENT) err = CreateNewIn(host, fd, false);
    if (err == EEXIST) err = OpenExisting(host, kFlags, fd);
    if (err == 0 && ::ftruncate(fd, 0) != 0) {
      err = errno;
      Discard(fd);
    }
    if (err != 0) return Failed("create", err, host);
    file = Opened(fd, host);
    return dos::kOk;
  }

  std::uint16_t CreateNew(std::string_view path, FileHandle& file, OtherCases others) override {
    file = kNoFile;
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    if (host.empty()) return dos::kPathNotFound;
    // Whether the name is taken in another letter case is asked first, unless the caller
    // knows those are unused; the exclusive create itself tells whether it is taken as
    // written.
    if (others == OtherCases::Taken) {
      bool taken = false;
      host = ResolveCase(host, &taken);
      if (taken) return NameTaken(host);
    }
    int fd = -1;
    const int err = AsWrittenFirst(host, [&](const std::string& p) { return CreateNewIn(p, fd, true); },
                                   LookUp::Directories);
    if (err == EEXIST) return NameTaken(host);
    if (err != 0) return Failed("create", err, host);
    file = Opened(fd, host);
    return dos::kOk;
  }

  std::uint16_t Close(FileHandle file) override {
    if (file < 0) return dos::kInvalidHandle;
    const std::string host = positions_.PathOf(file);
    positions_.Forget(file);
    pins_.Unpin(file);
    // Linux releases the descriptor even when close reports an error; retrying could
    // close a descriptor reused by now, so EINTR is not retried here.
    if (::close(file) != 0 && errno != EINTR) return Failed("close", errno, host);
    return dos::kOk;
  }

  std::uint16_t Seek(FileHandle file, std::int64_t position) override {
    if (position < 0) return dos::kInvalidData;
    std::int64_t* at = positions_.Of(file);
    if (at == nullptr) return dos::kInvalidHandle;
    *at = position;
    return dos::kOk;
  }

  std::uint16_t Read(FileHandle file, void* buffer, std::uint32_t count,
                     std::uint32_t& got) override {
    got = 0;
    std::int64_t* at = positions_.Of(file);
    if (at == nullptr) return dos::kInvalidHandle;
    auto* out = static_cast<char*>(buffer);
    // A read that finds nothing more is at the end of the file.
    const std::uint16_t code = MoveAll("read", file, count, got, 0, [&](std::uint32_t done) {
      return ::pread(file, out + done, count - done, static_cast<off_t>(*at + done));
    });
    *at += got;
    return code;
  }

  std::uint16_t Write(FileHandle file, const void* buffer, std::uint32_t count,
                      std::uint32_t& written) override {
    written = 0;
    std::int64_t* at = positions_.Of(file);
    if (at == nullptr) return dos::kInvalidHandle;
    const auto* in = static_cast<const char*>(buffer);
    // A write that takes nothing finds the disk full.
    const std::uint16_t code = MoveAll("write", file, count, written, ENOSPC, [&](std::uint32_t done) {
      return ::pwrite(file, in + done, count - done, static_cast<off_t>(*at + done));
    });
    *at += written;
    return code;
  }

  std::uint16_t FileSize(FileHandle file, std::int64_t& size) override {
    struct stat st;
    if (::fstat(file, &st) != 0) return Failed("stat", errno, positions_.PathOf(file));
    size = st.st_size;
    return dos::kOk;
  }

  std::uint16_t Truncate(FileHandle file, std::int64_t size) override {
    while (::ftruncate(file, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return Failed("truncate", errno, positions_.PathOf(file));
    }
    return dos::kOk;
  }

  std::uint16_t GetPermissions(FileHandle file, std::uint16_t& permissions) override {
    struct stat st;
    if (::fstat(file, &st) != 0) return Failed("stat", errno, positions_.PathOf(file));
    permissions = static_cast<std::uint16_t>(st.st_mode & 0777);
    return dos::kOk;
  }

  std::uint16_t SetPermissions(FileHandle file, std::uint16_t permissions) override {
    if (::fchmod(file, static_cast<mode_t>(permissions & 0777)) != 0) {
      return Failed("set permissions", errno, positions_.PathOf(file));
    }
    return dos::kOk;
  }

  // Open-file-description locks: they belong to the open file, not the process, so
  // closing another descriptor of the same file never drops them, and they conflict
  // with the classic fcntl locks other programs take on the same bytes.
  std::uint16_t Lock(FileHandle file, std::uint32_t offset, std::uint32_t length) override {
    return RangeLock(file, F_WRLCK, offset, length, positions_.PathOf(file));
  }

  std::uint16_t Unlock(FileHandle file, std::uint32_t offset, std::uint32_t length) override {
    return RangeLock(file, F_UNLCK, offset, length, positions_.PathOf(file));
  }

  // flock() locks belong to the open file description and do not interact with the
  // fcntl and OFD byte-range locks, so a writer appending under its range lock is never
  // held up by a run that holds the file for sole use.
  std::uint16_t WaitForSoleUse(FileHandle file) override {
    while (::flock(file, LOCK_EX) != 0) {
      const int err = errno;
      if (err == EINTR && gBreak == 0) continue;
      if (err == EINTR) return dos::kLockViolation;  // a keyboard break ends the wait
      // No support is no failure: the callers go on without the lock.
      if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) return dos::kInvalidFunction;
      return Failed("lock", err, positions_.PathOf(file));
    }
    return dos::kOk;
  }

  std::uint16_t Sync(FileHandle file) override {
    return SyncDescriptor(file, "sync", positions_.PathOf(file));
  }

  std::uint16_t SyncDirectory(std::string_view path) override {
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    // What is missing here is a directory: path not found.
    std::uint16_t result = dos::kOk;
    const int err = AsWrittenFirst(host, [&](const std::string& p) {
      return WithFolder(p, [&](int dirfd) {
        result = SyncDescriptor(dirfd, "sync folder", p);
        return 0;
      });
    });
    if (err != 0) {
      const std::uint16_t code = Failed("open folder", err, host);
      return err == ENOENT ? dos::kPathNotFound : code;
    }
    return result;
  }

  std::uint16_t Delete(std::string_view path) override {
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    if (host.empty()) return dos::kFileNotFound;
    // A link at the name goes itself, never what it leads to.
    const int err = AsWrittenFirst(host, [&](const std::string& p) {
      return InFolder(p, [](int dirfd, const std::string& name) {
        struct stat st;
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;  // a directory is never deleted here
        return ::unlinkat(dirfd, name.c_str(), 0) == 0 ? 0 : errno;
      });
    });
    return err == 0 ? dos::kOk : Failed("delete", err, host);
  }

  // Never replaces the target: renameat2 with RENAME_NOREPLACE, or link and unlink on
  // file systems that refuse the flag. A target in another letter case counts too.
  std::uint16_t Rename(std::string_view from, std::string_view to, OtherCases others,
                       SearchToken search) override {
    std::string hostFrom, hostTo;
    if (std::uint16_t code = HostPathAsWritten(from, hostFrom)) return code;
    if (std::uint16_t code = HostPathAsWritten(to, hostTo)) return code;
    if (hostFrom.empty()) return dos::kFileNotFound;
    if (hostTo.empty()) return dos::kAccessDenied;
    if (TakenInOtherCase(hostTo, others, search)) {
      static_cast<void>(Failed("rename", EEXIST, hostTo));
      return dos::kAccessDenied;
    }
    int err = RenameNoReplace(hostFrom, hostTo);
    if (err == ENOENT || err == ENOTDIR) {
      // A name on the way is missing as written: both paths as stored, the target again
      // in any letter case.
      bool fromFound = false, toFound = false;
      std::string storedFrom = ResolveCase(hostFrom, &fromFound);
      std::string storedTo = ResolveCase(hostTo, &toFound);
      if (toFound) {
        static_cast<void>(Failed("rename", EEXIST, storedTo));
        return dos::kAccessDenied;
      }
      if (!fromFound) return Failed("rename", ENOENT, storedFrom);
      if (storedFrom != hostFrom || storedTo != hostTo) err = RenameNoReplace(storedFrom, storedTo);
      hostTo = std::move(storedTo);
    }
    if (err == 0) return dos::kOk;
    const std::uint16_t code = Failed("rename", err, hostTo);
    return err == EEXIST ? dos::kAccessDenied : code;
  }

  std::uint16_t Replace(std::string_view from, std::string_view to) override {
    std::string hostFrom, hostTo;
    if (std::uint16_t code = HostPathAsWritten(from, hostFrom)) return code;
    if (std::uint16_t code = HostPathAsWritten(to, hostTo)) return code;
    if (hostFrom.empty()) return dos::kFileNotFound;
    if (hostTo.empty()) return dos::kPathNotFound;
    // Only a regular file is replaced (a link at the name counts as none), and its
    // permissions are taken over from it alone.
    struct stat old {};
    const int oldErr = AsWrittenFirst(hostTo, [&](const std::string& p) {
      return InFolder(p, [&](int dirfd, const std::string& name) {
        return ::fstatat(dirfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
      });
    });
    if (oldErr == 0 && !S_ISREG(old.st_mode)) {
      return Failed("replace", S_ISDIR(old.st_mode) ? EISDIR : EACCES, hostTo);
    }
    if (oldErr == 0) TakeOverOwnership(hostFrom, old);
    const int err = AsWrittenFirst(hostFrom, [&](const std::string& p) {
      return InFolders(p, hostTo, [](int fromFolder, const char* a, int toFolder, const char* b) {
        return ::renameat(fromFolder, a, toFolder, b) == 0 ? 0 : errno;
      });
    });
    return err == 0 ? dos::kOk : Failed("replace", err, hostFrom);
  }

  std::uint16_t SameFile(FileHandle file, std::string_view path, bool& same) override {
    same = false;
    struct stat open {};
    if (::fstat(file, &open) != 0) return Failed("stat", errno, positions_.PathOf(file));
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    struct stat named {};
    if (host.empty() || StatAsWrittenFirst(host, named) != 0) return dos::kOk;
    same = open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    return dos::kOk;
  }

  std::uint16_t MayCreateIn(std::string_view directory) override {
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(directory, host)) return code;
    if (host.empty()) host.assign(1, '.');
    const int err = AsWrittenFirst(host, [](const std::string& p) {
      if (!IsDirectory(p)) return PathExists(p) ? ENOTDIR : ENOENT;
      return ::faccessat(AT_FDCWD, p.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    });
    if (err == 0) return dos::kOk;
    const std::uint16_t code = Failed("create", err, host);
    return err == ENOENT || err == ENOTDIR ? dos::kPathNotFound : code;
  }

  std::uint16_t MayRemove(std::string_view path) override { return MayRemoveFile(path); }

  std::uint16_t GetAttributes(std::string_view path, std::uint8_t& attributes) override {
    attributes = 0;
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(path, host)) return code;
    if (host.empty()) return dos::kFileNotFound;
    struct stat st;
    if (const int err = StatAsWrittenFirst(host, st)) return Failed("stat", err, host);
    if (S_ISDIR(st.st_mode)) {
      attributes = kAttrDirectory;
    } else {
      attributes = kAttrArchive;
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttrReadOnly;
    }
    return dos::kOk;
  }

  std::uint16_t FindFirst(std::string_view pattern, std::uint8_t attrMask, SearchHandle& search,
                          FoundEntry& found) override {
    search = kNoSearch;
    std::string host;
    if (std::uint16_t code = HostPathAsWritten(pattern, host)) return code;
    const std::size_t slash = host.rfind('/');
    std::string dir, name = host;
    if (slash != std::string::npos) {
      dir = slash == 0 ? "/" : host.substr(0, slash);
      name = host.substr(slash + 1);
    }
    if (name.empty()) return dos::kNoMoreFiles;
    const int err = searches_.Begin(dir, std::move(name), attrMask, search);
    if (err != 0) {
      const std::uint16_t code = Failed("search folder", err, dir);
      return err == ENOENT || err == ENOTDIR ? dos::kPathNotFound : code;
    }
    return FindNext(search, found);
  }

  std::uint16_t FindNext(SearchHandle search, FoundEntry& found) override {
    return searches_.Next(search, found);
  }

  SearchToken FinishedSearch(SearchHandle search) override { return searches_.Finished(search); }
  void FindClose(SearchHandle search) override { searches_.End(search); }

  LocalDateTime Now() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return LocalDateTimeAt(ts.tv_sec, static_cast<std::uint16_t>(ts.tv_nsec / 10000000));
  }

  // The PC timer ran at 1193180/65536 ticks a second from midnight.
  std::uint32_t TickCount() override {
    LocalDateTime now = Now();
    std::uint64_t hundredths =
        ((now.Hour * 60ULL + now.Minute) * 60ULL + now.Second) * 100ULL + now.Hundredths;
    return static_cast<std::uint32_t>(hundredths * 1193180ULL / (65536ULL * 100ULL));
  }

  void SleepMilliseconds(std::uint32_t ms) override {
    timespec want{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&want, &want) != 0 && errno == EINTR) {
    }
  }

  bool GetEnvironment(std::string_view name, std::string& value) override {
    return RealEnv(name, value);
  }

  std::uint16_t RunAsOwnerOf(std::string_view directory, std::string& user) override {
    return RunAsFolderOwner(directory, user);
  }

  std::string ProgramPath() override {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
  }

 private:
  // Makes move(done), a pread or pwrite of the bytes after the first done, until count
  // bytes are moved, again after a signal. 0; the DOS error of a failed call; or, for a
  // call that moves no byte, 0 when nothingMoved is 0, else the failure of that errno.
  // Failures name operation and the file's path.
  template <typename Move>
  std::uint16_t MoveAll(const char* operation, FileHandle file, std::uint32_t count,
                        std::uint32_t& done, int nothingMoved, Move move) {
    while (done < count) {
      const ssize_t n = move(done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed(operation, errno, positions_.PathOf(file));
      if (n == 0) {
        return nothingMoved == 0 ? dos::kOk : Failed(operation, nothingMoved, positions_.PathOf(file));
      }
      done += static_cast<std::uint32_t>(n);
    }
    return dos::kOk;
  }

  static std::uint16_t SyncDescriptor(int fd, const char* operation, const std::string& host) {
    while (::fsync(fd) != 0) {
      if (errno != EINTR) return Failed(operation, errno, host);
    }
    return dos::kOk;
  }

  // Opens host to read it, as written first; 0 or the errno of the last attempt, fd the
  // descriptor.
  static int OpenToReadAsWritten(std::string& host, int flags, int& fd) {
    return AsWrittenFirst(host, [&](const std::string& p) { return OpenToRead(p, flags, fd); });
  }

  // A descriptor just opened on host becomes a handle, standing at the start of its
  // file. Whatever failed before, on the way to this file, was dealt with.
  FileHandle Opened(int fd, const std::string& host) {
    positions_.Start(fd, host);
    ForgetFailure();
    return fd;
  }

  // Whether the target of a rename is taken in another letter case, as others says it is
  // found out: not at all (Unused), from the folder watch where it can tell for the
  // search handed over (FreeAtLastSearch), else by looking it up, which leaves hostTo as
  // stored.
  bool TakenInOtherCase(std::string& hostTo, OtherCases others, SearchToken search) {
    if (others == OtherCases::Unused) return false;
    if (others == OtherCases::FreeAtLastSearch) {
      const FolderWatch::Answer answer = searches_.CreatedSinceSearch(hostTo, search);
      if (answer != FolderWatch::Answer::Unknown) return answer == FolderWatch::Answer::Created;
    }
    bool found = false;
    hostTo = ResolveCase(hostTo, &found);
    return found;
  }

  // The new file takes over the old one's permissions, and its owner and group as far
  // as this process may give them, so that whoever could write the old file (a fax
  // receiver running as another user, say) can write the new one. They are given to the
  // new file as opened, a regular file, never to what a link at its name leads to.
  void TakeOverOwnership(std::string& hostFrom, const struct stat& old) {
    int fd = -1;
    if (OpenExisting(hostFrom, O_RDONLY | O_CLOEXEC, fd) != 0) return;
    static_cast<void>(::fchmod(fd, old.st_mode & 07777));
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither could be given: the new file keeps this process's owner and group.
    }
    Discard(fd);
  }

  // 0, or the errno of a rename that never replaces its target.
  int RenameNoReplace(const std::string& from, const std::string& to) {
    return InFolders(from, to, [&](int fromFolder, const char* a, int toFolder, const char* b) {
      if (::renameat2(fromFolder, a, toFolder, b, RENAME_NOREPLACE) == 0) return 0;
      const int err = errno;
      if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
      if (::linkat(fromFolder, a, toFolder, b, 0) != 0) return errno;
      ::unlinkat(fromFolder, a, 0);
      return 0;
    });
  }

  // Makes act(fromFolder, fromName, toFolder, toName) with the folders of from and to
  // opened by the link rule, once when they are the same.
  template <typename Act>
  int InFolders(const std::string& from, const std::string& to, Act act) {
    std::string fromFolder, fromName, toFolder, toName;
    SplitHostPath(from, fromFolder, fromName);
    SplitHostPath(to, toFolder, toName);
    if (fromName.empty() || toName.empty()) return EISDIR;
    return WithFolder(fromFolder, [&](int a) {
      if (toFolder == fromFolder) return act(a, fromName.c_str(), a, toName.c_str());
      return WithFolder(toFolder, [&](int b) { return act(a, fromName.c_str(), b, toName.c_str()); });
    });
  }

  // Makes act(folder, name), a call that returns 0 or an errno, with the folder of host
  // opened by the link rule and the last name of host.
  template <typename Act>
  int InFolder(const std::string& host, Act act) {
    std::string folder, name;
    SplitHostPath(host, folder, name);
    if (name.empty()) return EISDIR;
    return WithFolder(folder, [&](int dirfd) { return act(dirfd, name); });
  }

  // Makes act(folder) with the folder opened by the link rule; while a file written in
  // it is open, the folder that file was reached through.
  template <typename Act>
  int WithFolder(const std::string& folder, Act act) {
    if (const int pinned = pins_.Of(folder); pinned >= 0) return act(pinned);
    int dirfd = -1;
    if (const int err = OpenFolder(folder, dirfd)) return err;
    const int err = act(dirfd);
    ::close(dirfd);
    return err;
  }

  // Makes open(folder, name), a call that opens a file (0 or an errno, fd the
  // descriptor), in the folder of host; the file keeps that folder while it is open.
  template <typename OpenIn>
  int OpenPinned(const std::string& host, int& fd, OpenIn open) {
    std::string folder, name;
    SplitHostPath(host, folder, name);
    if (name.empty()) return EISDIR;
    if (const int pinned = pins_.Of(folder); pinned >= 0) {
      const int err = open(pinned, name);
      if (err == 0) pins_.Keep(fd, folder, ::fcntl(pinned, F_DUPFD_CLOEXEC, 0));
      return err;
    }
    int dirfd = -1;
    if (const int err = OpenFolder(folder, dirfd)) return err;
    const int err = open(dirfd, name);
    if (err != 0) {
      ::close(dirfd);
      return err;
    }
    pins_.Keep(fd, folder, dirfd);
    return 0;
  }

  // Opens the existing regular file host through its folder (flags O_RDONLY, O_WRONLY
  // or O_RDWR, and O_CLOEXEC), as written first; 0 or the errno, host the path tried
  // last.
  int OpenExisting(std::string& host, int flags, int& fd) {
    return AsWrittenFirst(host, [&](const std::string& p) {
      return InFolder(p, [&](int dirfd, const std::string& name) { return OpenRegularAt(dirfd, name, flags, fd); });
    });
  }

  // Creates host new through its folder; 0 or the errno. A file made by CreateNew is
  // what a run undoes when it fails (a fax placed, a message, a new log), so with pin it
  // keeps its folder while it is open.
  int CreateNewIn(const std::string& host, int& fd, bool pin) {
    auto create = [&](int dirfd, const std::string& name) { return CreateNewAt(dirfd, name, fd); };
    return pin ? OpenPinned(host, fd, create) : InFolder(host, create);
  }

  // Closes a descriptor that did not become a handle.
  void Discard(int fd) {
    pins_.Unpin(fd);
    ::close(fd);
  }

  static std::string SgrFor(std::uint8_t attr) {
    if ((attr & 0x0F) == kColourNormal) return "\x1b[0m";
    // DOS colour order (blue before red) to the ANSI order; bit 3 is the bright half.
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = kAnsi[attr & 0x07] + ((attr & 0x08) != 0 ? 90 : 30);
    return "\x1b[" + std::to_string(fg) + "m";
  }

  static std::uint16_t RangeLock(FileHandle file, short type, std::uint32_t offset,
                                 std::uint32_t length, const std::string& host) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(file, F_OFD_SETLK, &fl) != 0) {
      int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EACCES) return dos::kLockViolation;
      // No lock support here (EINVAL: a kernel or file system without OFD locks).
      if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) {
        return dos::kInvalidFunction;
      }
      return Failed("lock", err, host);
    }
    return dos::kOk;
  }

  bool colour_ = false;
  FolderSearches searches_;
  FilePositions positions_;
  FolderPins pins_;
};

}  // namespace

Platform& LinuxHost() {
  static LinuxPlatform host;
  return host;
}

std::uint16_t HostPathAsWritten(std::string_view path, std::string& hostPath) {
  const std::uint16_t code = MapDosPath(path, RealEnv, hostPath);
  if (code != dos::kOk) {
    // Only a drive letter without a folder fails.
    std::string drive(1, static_cast<char>(path[0] & ~0x20));
    NoteFailure({"find drive", std::string(path),
                 drive + ": has no folder (TARNWELL_DRIVE_" + drive + " is not set)"});
  }
  return code;
}

std::uint16_t ResolveHostPath(std::string_view path, std::string& hostPath) {
  std::string mapped;
  if (std::uint16_t code = HostPathAsWritten(path, mapped)) return code;
  hostPath = ResolveCase(mapped);
  return dos::kOk;
}

}  // namespace tarnwell::platform
