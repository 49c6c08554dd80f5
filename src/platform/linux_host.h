// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform's class, whose operations are made by concern in the files beside
// it, each with its own divisions:
//   linux_platform.cpp  the console, the break signals, the exit, the clock and the
//                       environment; the drive letters of paths
//   linux_files.cpp     open files: opening, creating, reading, writing, flushing,
//                       permissions and owners
//   linux_names.cpp     names in folders: delete, rename, replace, same-file,
//                       attributes, whether a folder takes a new file
//   linux_locks.cpp     byte-range locks and the hold for sole use
//   linux_search.cpp    folder searches
//   identity.cpp        who the process runs as (RunAsOwnerOf is in linux_platform.cpp)
// The folders that files are reached through (the folder rule) are folderopen.h's; the
// letter case lettercase.h's; the system calls syscalls.h's.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/folderopen.h"
#include "platform/foldersearch.h"
#include "platform/openfiles.h"
#include "platform/platform.h"
#include "platform/syscalls.h"

namespace tarnwell::platform {

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform();

  // ---- Console and process (linux_platform.cpp) ----
  Status ConsoleWriteLine(std::string_view cp437) override;
  Status ConsoleSetAttribute(std::uint8_t attr) override;
  bool BreakPending() override;
  void ErrorWriteLine(std::string_view text) override;
  void ExitProcess(int code) override;

  // ---- Open files (linux_files.cpp) ----
  Status Open(std::string_view path, std::uint8_t mode, FileHandle& file) override;
  Status Create(std::string_view path, FileHandle& file) override;
  Status CreateNew(std::string_view path, FileHandle& file, OtherCases others) override;
  Status Close(FileHandle file) override;
  Status Seek(FileHandle file, std::int64_t position) override;
  Status Read(FileHandle file, void* buffer, std::uint32_t count, std::uint32_t& got) override;
  Status Write(FileHandle file, const void* buffer, std::uint32_t count,
               std::uint32_t& written) override;
  Status FileSize(FileHandle file, std::int64_t& size) override;
  Status Truncate(FileHandle file, std::int64_t size) override;
  Status GetPermissions(FileHandle file, std::uint16_t& permissions) override;
  Status SetPermissions(FileHandle file, std::uint16_t permissions) override;
  Status TakeOwnerOf(FileHandle file, FileHandle previous) override;
  Status Sync(FileHandle file) override;
  Status SyncDirectory(std::string_view path) override;

  // ---- Locks (linux_locks.cpp) ----
  Status Lock(FileHandle file, std::uint32_t offset, std::uint32_t length) override;
  Status Unlock(FileHandle file, std::uint32_t offset, std::uint32_t length) override;
  Status WaitForSoleUse(FileHandle file) override;

  // ---- Names in folders (linux_names.cpp) ----
  Status Delete(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to, OtherCases others,
                SearchToken search) override;
  Status Replace(std::string_view from, std::string_view to) override;
  Status SameFile(FileHandle file, std::string_view path, bool& same) override;
  Status MayCreateIn(std::string_view directory) override;
  Status MayRemove(std::string_view path) override;
  Status GetAttributes(std::string_view path, std::uint8_t& attributes) override;

  // ---- Folder searches (linux_search.cpp) ----
  Status FindFirst(std::string_view pattern, std::uint8_t attrMask, SearchHandle& search,
                   FoundEntry& found) override;
  Status FindNext(SearchHandle search, FoundEntry& found) override;
  SearchToken FinishedSearch(SearchHandle search) override;
  void FindClose(SearchHandle search) override;

  // ---- Identity (linux_platform.cpp, by identity.cpp) ----
  Status RunAsOwnerOf(std::string_view directory, std::string& user) override;

  // ---- Clock and environment (linux_platform.cpp) ----
  LocalDateTime Now() override;
  std::uint32_t TickCount() override;
  void SleepMilliseconds(std::uint32_t ms) override;
  bool GetEnvironment(std::string_view name, std::string& value) override;
  std::string ProgramPath() override;

 private:
  // ---- Files reached through their folders (linux_files.cpp) ----
  // Opens the existing regular file host through its folder (flags O_RDONLY, O_WRONLY
  // or O_RDWR, and O_CLOEXEC), as written first; 0 or the errno or refusal, host the
  // path tried last.
  int OpenExisting(std::string& host, int flags, int& fd);
  // Creates host new through its folder; 0 or the errno. A file made by CreateNew is
  // what a run undoes when it fails (a fax placed, a message, a new log), so with pin it
  // keeps its folder while it is open.
  int CreateNewIn(const std::string& host, int& fd, bool pin);
  // A descriptor just opened on host becomes a handle, standing at the start of its file.
  FileHandle Opened(int fd, const std::string& host);
  // Closes a descriptor that did not become a handle.
  void Discard(int fd);

  // Makes act(folder) with the folder opened by the link rule; while a file written in
  // it is open, the folder that file was reached through.
  template <typename Act>
  int WithFolder(const std::string& folder, Act act) {
    if (const int pinned = pins_.Of(folder); pinned >= 0) return act(pinned);
    int dirfd = -1;
    if (const int err = OpenFolder(folder, dirfd)) return err;
    const int err = act(dirfd);
    Sys().Close(dirfd);
    return err;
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
      return WithFolder(toFolder,
                        [&](int b) { return act(a, fromName.c_str(), b, toName.c_str()); });
    });
  }

  // ---- Names (linux_names.cpp) ----
  // Whether the target of a rename is taken in another letter case, as others says it
  // is found out; may leave hostTo as stored.
  bool TakenInOtherCase(std::string& hostTo, OtherCases others, SearchToken search);
  // 0, or the errno of a rename that never replaces its target.
  int RenameNoReplace(const std::string& from, const std::string& to);

  bool colour_ = false;
  FolderSearches searches_;
  FilePositions positions_;
  FolderPins pins_;
};

}  // namespace tarnwell::platform
