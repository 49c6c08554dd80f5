// SPDX-License-Identifier: GPL-2.0-or-later
// The host platform: the one seam between TARNWELL and the operating system.
//
// Every console, file, clock and environment service the program uses is an operation
// of Platform. Product code reaches it only through Current(); tests install their own
// Platform (usually a PassThroughPlatform that overrides a few operations) to inject
// faults, fix the clock or capture the console. Operations never print and never end
// the process, except ExitProcess; every operation that can fail returns a Status
// (status.h): a DOS error number (doserror.h), 0 meaning success, and for a failure the
// Linux platform saw, what failed, where and why, for whoever reports it.
//
// Paths are handed over as the settings and the callers write them, DOS-style
// (C:\FAX\IN\) or host-style (/var/spool/fax/); the platform resolves drives, separators
// and letter case.
// Every path is reached by the folder rule (folderopen.h): through its folder, found
// name by name; a symbolic link followed only when root, this user or the owner of what
// it leads to made it; a file opened only when it is a regular file, and written only
// when it has no second name.
//
// Only src/platform/ calls the operating system: the Linux platform (linux_host.h, whose
// operations linux_*.cpp make by concern, with their parts: the folder rule of
// folderopen.cpp, the letter case of lettercase.cpp, the searches of foldersearch.cpp and
// folderwatch.cpp, the shared calls of hostcalls.cpp, all through the system-call table
// of syscalls.h), and the two services of process.cpp that the companion programs use.
// platform.cpp holds what the seam itself owns: the platform in use and the exit.
// tests/platform/seam_test checks that no code outside, in src/ or tools/, calls the
// system itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tarnwell::platform {

using FileHandle = std::int32_t;
inline constexpr FileHandle kNoFile = -1;
using SearchHandle = std::int32_t;
inline constexpr SearchHandle kNoSearch = -1;
// Hands a completed search on to a rename (see OtherCases::FreeAtLastSearch).
using SearchToken = std::uint64_t;
inline constexpr SearchToken kNoSearchToken = 0;

// DOS open-mode bytes: bits 0-2 access, bits 4-6 sharing.
inline constexpr std::uint8_t kOpenReadOnly = 0x40;   // read only, deny none
inline constexpr std::uint8_t kOpenReadWrite = 0x42;  // read and write, deny none

// DOS file attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// Text attributes (colours) used on the console.
inline constexpr std::uint8_t kColourNormal = 7;   // light grey
inline constexpr std::uint8_t kColourBanner = 11;  // light cyan
inline constexpr std::uint8_t kColourError = 12;   // light red
inline constexpr std::uint8_t kColourMaker = 14;   // yellow

struct LocalDateTime {
  std::uint16_t Year = 0;       // in full, e.g. 1995
  std::uint16_t Month = 0;      // 1-12
  std::uint16_t Day = 0;        // 1-31
  std::uint16_t DayOfWeek = 0;  // 0-6, Sunday = 0
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t Hundredths = 0;
};

// One entry found by a directory search.
// The search reads no file's metadata beyond its type, so Attributes holds only the
// directory bit (0x10) or, for a file, the archive bit (0x20).
struct FoundEntry {
  std::string Name;  // the name as stored on the host, without directory
  std::uint8_t Attributes = 0;
};

// How CreateNew and Rename treat a name that exists only in another letter case. The
// directories on the way are found in any letter case whatever the choice.
enum class OtherCases : std::uint8_t {
  // It counts as taken, as on DOS: the name's other letter cases are looked up.
  Taken,
  // The caller knows that no other letter case of the name is in use: a name only this
  // program makes, and always in the same letter case. Only the name as written is
  // looked at.
  Unused,
  // It counts as taken, as with Taken, but the caller's search of the name's directory
  // whose token it hands over (FindFirst with wildcards, read to its end, FinishedSearch)
  // found no other letter case of the name: only what was created in the directory
  // since that search is looked at. Every letter case is looked up, as with Taken, where
  // the platform cannot tell what was created since: no token, a token of another
  // directory, or one that a later search of the directory made stale.
  FreeAtLastSearch,
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Console -------------------------------------------------------------------
  // Writes one line of code page 437 text and a line end. Success or the failure of
  // the write.
  virtual Status ConsoleWriteLine(std::string_view cp437) = 0;
  // Makes attr the text attribute of the following console output.
  virtual Status ConsoleSetAttribute(std::uint8_t attr) = 0;
  // True once a break arrived: a keyboard break (SIGINT), or SIGTERM, which asks the
  // same; stays true. A break ends any wait that began before it (Lock's callers,
  // WaitForSoleUse, SleepMilliseconds).
  [[nodiscard]] virtual bool BreakPending() = 0;
  // Writes one line to the error stream (run-time error reports).
  virtual void ErrorWriteLine(std::string_view text) = 0;
  // Ends the process with the exit code. Must not return (a test platform may throw);
  // callers use Exit below, which the compiler knows does not return.
  virtual void ExitProcess(int code) = 0;

  // ---- Files ---------------------------------------------------------------------
  // Opens an existing file with a DOS open-mode byte (0x40 read only, 0x42 read and
  // write). Only a regular file opens: a directory, a FIFO, a socket or a device gives
  // 5, without waiting, and so does a file to be written that has more than one hard
  // link. A missing file gives 2, a missing directory on the way 3.
  virtual Status Open(std::string_view path, std::uint8_t mode, FileHandle& file) = 0;
  // Creates the file empty, or truncates an existing one, open for reading and writing.
  virtual Status Create(std::string_view path, FileHandle& file) = 0;
  // Creates a new file exclusively, open for reading and writing; 80 when a file of
  // that name (in any letter case, unless others says they are unused) exists already.
  virtual Status CreateNew(std::string_view path, FileHandle& file,
                           OtherCases others = OtherCases::Taken) = 0;
  virtual Status Close(FileHandle file) = 0;
  // Sets the position to a byte offset from the start of the file.
  virtual Status Seek(FileHandle file, std::int64_t position) = 0;
  // Reads up to count bytes at the position; got is the number read (0 at the end).
  virtual Status Read(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got) = 0;
  // Writes count bytes at the position; written is the number that reached the file.
  // A full disk, or a write that makes no progress, gives 101.
  virtual Status Write(FileHandle file, const void* buffer, std::uint32_t count,
                       std::uint32_t& written) = 0;
  virtual Status FileSize(FileHandle file, std::int64_t& size) = 0;
  // Cuts or extends the file to size bytes.
  virtual Status Truncate(FileHandle file, std::int64_t size) = 0;
  // The file's permission bits (owner, group and others, as 0640), and setting them
  // exactly, whatever the umask. Execute bits are never set (nor set-user-ID or
  // set-group-ID): the programs write no program.
  virtual Status GetPermissions(FileHandle file, std::uint16_t& permissions) = 0;
  virtual Status SetPermissions(FileHandle file, std::uint16_t permissions) = 0;
  // file, one this program made and wrote and is about to put in previous's place
  // (Replace), takes previous's owner and group as far as this process may give them
  // (root gives both, another user the group where it is a member; neither given is no
  // failure). Its read and write permissions are previous's when previous is this
  // user's own file; otherwise those it was made with, less any previous lacks: no
  // permission of another user's file ever reaches one of this user's. A previous with
  // more than one hard link gives nothing. Set on file's descriptor, never by name.
  virtual Status TakeOwnerOf(FileHandle file, FileHandle previous) = 0;
  // Byte-range lock of length bytes from offset; length 0 reaches to the end of the
  // file however far it grows, so Lock(file, 0, 0) locks the whole file. 33 when
  // another process holds an overlapping range; 1 when the file system has no lock
  // support.
  virtual Status Lock(FileHandle file, std::uint32_t offset, std::uint32_t length) = 0;
  virtual Status Unlock(FileHandle file, std::uint32_t offset, std::uint32_t length) = 0;
  // Waits until no other open of the file holds it for sole use, then holds it so until
  // file is closed. Independent of the byte-range locks above: it never stands in the
  // way of Lock, nor Lock in its way. 1 when the file system has no support for it; 33
  // when a break ended the wait.
  virtual Status WaitForSoleUse(FileHandle file) = 0;
  // Flushes the file's data to the disk.
  virtual Status Sync(FileHandle file) = 0;
  // Flushes a directory's entries to the disk; "" is the current directory.
  virtual Status SyncDirectory(std::string_view path) = 0;
  virtual Status Delete(std::string_view path) = 0;
  // Renames a file. Never replaces: a target that exists in any letter case gives 5;
  // others says how its other letter cases are found out (or that they are unused),
  // with the token of the search FreeAtLastSearch relies on.
  virtual Status Rename(std::string_view from, std::string_view to,
                        OtherCases others = OtherCases::Taken,
                        SearchToken search = kNoSearchToken) = 0;
  // Renames from over to in one step, replacing to when it exists (found in any letter
  // case): a reader of to sees the old file or the new one, never neither. Only a
  // regular file is replaced. Only for files this program owns whole, such as a receive
  // log it rewrites (whose new file took the old one's owner first: TakeOwnerOf).
  virtual Status Replace(std::string_view from, std::string_view to) = 0;
  // same is true when path names the very file that file is open on (the same file
  // system object, not merely a file of the same name); false when path names another
  // file or none. A writer that waited for a lock uses it to learn whether the file
  // was renamed over or deleted meanwhile. path is found by the folder rule: a link at
  // its name that another user made leads nowhere (same is false).
  virtual Status SameFile(FileHandle file, std::string_view path, bool& same) = 0;
  // 0 when a file could be created in the directory now: it exists and this process may
  // write there (a read-only file system counts as not writable). 3 when it is missing
  // or not a directory, 5 when it may not be written. Creates nothing.
  virtual Status MayCreateIn(std::string_view directory) = 0;
  // 0 when the file at path could be removed from its folder now, or another file
  // renamed over it: this process may write the folder (a read-only file system counts
  // as not writable), a folder with the sticky bit is this user's or the file is (or
  // the process runs as root), and neither the folder nor the file is marked immutable
  // or append-only. 2 or 3 when the file or its folder is missing, 5 when it may not be
  // removed. Changes nothing.
  virtual Status MayRemove(std::string_view path) = 0;
  // DOS attributes of a file or directory (kAttr* bits), found by the folder rule: a
  // link another user made is not followed (5).
  virtual Status GetAttributes(std::string_view path, std::uint8_t& attributes) = 0;
  // Directory search with DOS wildcards ("*", "?") in the last component, matched
  // without regard to letter case. Ordinary files are always found; directories only
  // when attrMask holds 0x10. 18 when nothing (more) matches. The folder is found by
  // the folder rule. A search that FindFirst opened is ended by FindClose, whatever the
  // results.
  virtual Status FindFirst(std::string_view pattern, std::uint8_t attrMask, SearchHandle& search,
                           FoundEntry& found) = 0;
  virtual Status FindNext(SearchHandle search, FoundEntry& found) = 0;
  // The token of a search with wildcards that was read to its end (FindNext gave 18
  // with nothing failing), for a rename with FreeAtLastSearch; kNoSearchToken for any
  // other search. Asked before FindClose.
  [[nodiscard]] virtual SearchToken FinishedSearch(SearchHandle search) = 0;
  virtual void FindClose(SearchHandle search) = 0;

  // ---- Identity ----------------------------------------------------------------------
  // When the process runs as root, makes it run as the owner of directory from now on:
  // that user's id, primary group and supplementary groups (as the user database gives
  // them; the folder's group alone for an id without a name there). The folder is found
  // by the rule every write follows; one that does not exist is its nearest existing
  // parent's to make, and that folder's owner is taken. user is then that user's name
  // (its id in digits without one), or "root" when the folder is root's and nothing
  // changed. A process that does not run as root stays as it is, with user empty. 5
  // when the folder cannot be opened or the change was refused.
  virtual Status RunAsOwnerOf(std::string_view directory, std::string& user) = 0;

  // ---- Clock and environment -------------------------------------------------------
  [[nodiscard]] virtual LocalDateTime Now() = 0;
  // Timer ticks since local midnight, about 18.2 a second.
  [[nodiscard]] virtual std::uint32_t TickCount() = 0;
  // Sleeps ms milliseconds, less when a break arrives meanwhile.
  virtual void SleepMilliseconds(std::uint32_t ms) = 0;
  // False when the variable is not set.
  [[nodiscard]] virtual bool GetEnvironment(std::string_view name, std::string& value) = 0;
  // The program's own path (argument 0), as a host path.
  [[nodiscard]] virtual std::string ProgramPath() = 0;
};

// The platform in use. Until Install is called it is the Linux host.
Platform& Current();
// Makes platform the one in use (nullptr restores the Linux host); returns the previous.
Platform* Install(Platform* platform);

// Ends the process through the platform in use, after the exit hook, if one is set.
[[noreturn]] void Exit(int code);

// Work that must be done however the run ends early: run once by Exit just before the
// process ends, and cleared before it runs, so it cannot run again from inside itself.
// It must stay silent (no console output) and must not end the process. It is given
// the exit code and returns the one to end with: the same, or one that tells more.
using ExitHook = int (*)(int code);
void SetExitHook(ExitHook hook);

// Forwards every operation to another platform. Test platforms derive from it and
// override only what they change.
class PassThroughPlatform : public Platform {
 public:
  explicit PassThroughPlatform(Platform& inner) : inner_(inner) {}
  Platform& Inner() { return inner_; }

  Status ConsoleWriteLine(std::string_view t) override { return inner_.ConsoleWriteLine(t); }
  Status ConsoleSetAttribute(std::uint8_t a) override { return inner_.ConsoleSetAttribute(a); }
  bool BreakPending() override { return inner_.BreakPending(); }
  void ErrorWriteLine(std::string_view t) override { inner_.ErrorWriteLine(t); }
  void ExitProcess(int code) override { inner_.ExitProcess(code); }
  Status Open(std::string_view p, std::uint8_t m, FileHandle& f) override {
    return inner_.Open(p, m, f);
  }
  Status Create(std::string_view p, FileHandle& f) override { return inner_.Create(p, f); }
  Status CreateNew(std::string_view p, FileHandle& f, OtherCases o) override {
    return inner_.CreateNew(p, f, o);
  }
  Status Close(FileHandle f) override { return inner_.Close(f); }
  Status Seek(FileHandle f, std::int64_t pos) override { return inner_.Seek(f, pos); }
  Status Read(FileHandle f, void* b, std::uint32_t n, std::uint32_t& got) override {
    return inner_.Read(f, b, n, got);
  }
  Status Write(FileHandle f, const void* b, std::uint32_t n, std::uint32_t& w) override {
    return inner_.Write(f, b, n, w);
  }
  Status FileSize(FileHandle f, std::int64_t& s) override { return inner_.FileSize(f, s); }
  Status Truncate(FileHandle f, std::int64_t s) override { return inner_.Truncate(f, s); }
  Status GetPermissions(FileHandle f, std::uint16_t& p) override {
    return inner_.GetPermissions(f, p);
  }
  Status SetPermissions(FileHandle f, std::uint16_t p) override {
    return inner_.SetPermissions(f, p);
  }
  Status TakeOwnerOf(FileHandle f, FileHandle p) override { return inner_.TakeOwnerOf(f, p); }
  Status Lock(FileHandle f, std::uint32_t o, std::uint32_t l) override {
    return inner_.Lock(f, o, l);
  }
  Status Unlock(FileHandle f, std::uint32_t o, std::uint32_t l) override {
    return inner_.Unlock(f, o, l);
  }
  Status WaitForSoleUse(FileHandle f) override { return inner_.WaitForSoleUse(f); }
  Status Sync(FileHandle f) override { return inner_.Sync(f); }
  Status SyncDirectory(std::string_view p) override { return inner_.SyncDirectory(p); }
  Status Delete(std::string_view p) override { return inner_.Delete(p); }
  Status Rename(std::string_view a, std::string_view b, OtherCases o, SearchToken t) override {
    return inner_.Rename(a, b, o, t);
  }
  Status Replace(std::string_view a, std::string_view b) override { return inner_.Replace(a, b); }
  Status SameFile(FileHandle f, std::string_view p, bool& same) override {
    return inner_.SameFile(f, p, same);
  }
  Status MayCreateIn(std::string_view d) override { return inner_.MayCreateIn(d); }
  Status MayRemove(std::string_view p) override { return inner_.MayRemove(p); }
  Status GetAttributes(std::string_view p, std::uint8_t& a) override {
    return inner_.GetAttributes(p, a);
  }
  Status FindFirst(std::string_view p, std::uint8_t m, SearchHandle& s, FoundEntry& e) override {
    return inner_.FindFirst(p, m, s, e);
  }
  Status FindNext(SearchHandle s, FoundEntry& e) override { return inner_.FindNext(s, e); }
  SearchToken FinishedSearch(SearchHandle s) override { return inner_.FinishedSearch(s); }
  void FindClose(SearchHandle s) override { inner_.FindClose(s); }
  Status RunAsOwnerOf(std::string_view d, std::string& u) override {
    return inner_.RunAsOwnerOf(d, u);
  }
  LocalDateTime Now() override { return inner_.Now(); }
  std::uint32_t TickCount() override { return inner_.TickCount(); }
  void SleepMilliseconds(std::uint32_t ms) override { inner_.SleepMilliseconds(ms); }
  bool GetEnvironment(std::string_view n, std::string& v) override {
    return inner_.GetEnvironment(n, v);
  }
  std::string ProgramPath() override { return inner_.ProgramPath(); }

 private:
  Platform& inner_;
};

}  // namespace tarnwell::platform
