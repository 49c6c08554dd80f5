// SPDX-License-Identifier: GPL-2.0-or-later
// A platform for the fuzz targets: console output is counted and dropped, the clock is
// fixed, and every file service fails, so a fuzz run touches neither the terminal nor
// the disk. An attempt to end the process is a finding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/doserror.h"
#include "platform/platform.h"

namespace tarnwell::fuzzing {

class SilentPlatform : public platform::Platform {
 public:
  std::uint32_t ConsoleLines = 0;

  platform::Status ConsoleWriteLine(std::string_view) override {
    ++ConsoleLines;
    return dos::kOk;
  }
  platform::Status ConsoleSetAttribute(std::uint8_t) override { return dos::kOk; }
  bool BreakPending() override { return false; }
  void ErrorWriteLine(std::string_view) override {}
  void ExitProcess(int) override { __builtin_trap(); }

  platform::Status Open(std::string_view, std::uint8_t, platform::FileHandle& f) override {
    f = platform::kNoFile;
    return dos::kAccessDenied;
  }
  platform::Status Create(std::string_view, platform::FileHandle& f) override {
    f = platform::kNoFile;
    return dos::kAccessDenied;
  }
  platform::Status CreateNew(std::string_view, platform::FileHandle& f,
                             platform::OtherCases) override {
    f = platform::kNoFile;
    return dos::kAccessDenied;
  }
  platform::Status Close(platform::FileHandle) override { return dos::kInvalidHandle; }
  platform::Status Seek(platform::FileHandle, std::int64_t) override { return dos::kInvalidHandle; }
  platform::Status Read(platform::FileHandle, void*, std::uint32_t, std::uint32_t& got) override {
    got = 0;
    return dos::kInvalidHandle;
  }
  platform::Status Write(platform::FileHandle, const void*, std::uint32_t,
                         std::uint32_t& written) override {
    written = 0;
    return dos::kInvalidHandle;
  }
  platform::Status FileSize(platform::FileHandle, std::int64_t& size) override {
    size = 0;
    return dos::kInvalidHandle;
  }
  platform::Status Truncate(platform::FileHandle, std::int64_t) override {
    return dos::kInvalidHandle;
  }
  platform::Status GetPermissions(platform::FileHandle, std::uint16_t& permissions) override {
    permissions = 0;
    return dos::kInvalidHandle;
  }
  platform::Status SetPermissions(platform::FileHandle, std::uint16_t) override {
    return dos::kInvalidHandle;
  }
  platform::Status TakeOwnerOf(platform::FileHandle, platform::FileHandle) override {
    return dos::kInvalidHandle;
  }
  platform::Status Lock(platform::FileHandle, std::uint32_t, std::uint32_t) override {
    return dos::kInvalidHandle;
  }
  platform::Status Unlock(platform::FileHandle, std::uint32_t, std::uint32_t) override {
    return dos::kInvalidHandle;
  }
  platform::Status WaitForSoleUse(platform::FileHandle) override { return dos::kInvalidHandle; }
  platform::Status Sync(platform::FileHandle) override { return dos::kInvalidHandle; }
  platform::Status SyncDirectory(std::string_view) override { return dos::kAccessDenied; }
  platform::Status Delete(std::string_view) override { return dos::kAccessDenied; }
  platform::Status Rename(std::string_view, std::string_view, platform::OtherCases,
                          platform::SearchToken) override {
    return dos::kAccessDenied;
  }
  platform::Status MayCreateIn(std::string_view) override { return dos::kAccessDenied; }
  platform::Status MayRemove(std::string_view) override { return dos::kAccessDenied; }
  platform::Status RunAsOwnerOf(std::string_view, std::string& user) override {
    user.clear();
    return dos::kOk;
  }
  platform::Status Replace(std::string_view, std::string_view) override {
    return dos::kAccessDenied;
  }
  platform::Status SameFile(platform::FileHandle, std::string_view, bool& same) override {
    same = false;
    return dos::kInvalidHandle;
  }
  platform::Status GetAttributes(std::string_view, std::uint8_t& attributes) override {
    attributes = 0;
    return dos::kFileNotFound;
  }
  platform::Status FindFirst(std::string_view, std::uint8_t, platform::SearchHandle& search,
                             platform::FoundEntry&) override {
    search = platform::kNoSearch;
    return dos::kNoMoreFiles;
  }
  platform::Status FindNext(platform::SearchHandle, platform::FoundEntry&) override {
    return dos::kNoMoreFiles;
  }
  platform::SearchToken FinishedSearch(platform::SearchHandle) override {
    return platform::kNoSearchToken;
  }
  void FindClose(platform::SearchHandle) override {}

  platform::LocalDateTime Now() override { return {1995, 3, 7, 2, 9, 5, 3, 0}; }
  std::uint32_t TickCount() override { return 0; }
  void SleepMilliseconds(std::uint32_t) override {}
  bool GetEnvironment(std::string_view, std::string&) override { return false; }
  std::string ProgramPath() override { return "/nonexistent/tarnwell"; }
};

// Installs the silent platform for the whole fuzz session and returns it.
inline SilentPlatform& InstallSilentPlatform() {
  static SilentPlatform silent;
  static_cast<void>(platform::Install(&silent));
  return silent;
}

}  // namespace tarnwell::fuzzing
