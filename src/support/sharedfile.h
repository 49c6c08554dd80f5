// SPDX-License-Identifier: GPL-2.0-or-later
// Shared file access: files opened so that other programs (the mailer above all) can
// keep them open at the same moment, with retries that ride out their short holds,
// byte-range locks, and plain results in place of messages. Nothing here prints or
// ends the program; the caller chooses the message and the next step. Each file keeps
// the cause of its last failure (Failure), for the report of it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "support/shortstring.h"

namespace tarnwell {

inline constexpr int ShareRetryLimit = 150;           // attempts, the first included
inline constexpr std::uint32_t LockRetryPause = 100;  // milliseconds after each refusal

// Error code of the final attempt of the last SharedOpen, SharedRead, SharedWrite or
// reader open; 0 = success.
extern std::uint16_t SharedLastError;

// An open file closes itself when it goes out of scope, however the scope is left.
struct SharedFile {
  platform::FileHandle Handle = platform::kNoFile;
  bool IsOpen = false;
  ShortString<255> Name;
  // The last failure of an operation on the file (its open or create included), with
  // its cause where the platform saw one; success until one fails.
  platform::Status Failure;

  SharedFile() = default;
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
};

// Opens an existing file read and write, deny none, retried while access is denied
// (5). A missing file fails (2 or 3) and is not created. Sets SharedLastError.
[[nodiscard]] bool SharedOpen(SharedFile& file, std::string_view name);
// The same with another open-mode byte (0x40 for read only).
[[nodiscard]] bool SharedOpenMode(SharedFile& file, std::string_view name, std::uint8_t mode);
// Creates the file, or truncates an existing one, open for reading and writing. One
// attempt; SharedLastError unchanged.
[[nodiscard]] bool SharedCreate(SharedFile& file, std::string_view name);
// Creates a new file exclusively, open for reading and writing: 80 when a file of that
// name exists already (in any letter case), which is then left as it is. One attempt;
// SharedLastError unchanged.
platform::Status SharedCreateNew(SharedFile& file, std::string_view name);
// How SharedOpenOrCreate ended.
enum class OpenOrCreate : std::uint8_t { Opened, Created, OpenFailed, CreateFailed };
// Opens the file read and write as SharedOpen does, else creates it: a file that does
// not open is looked for; one that is there now (another program may have created it
// just then) is opened once more, and only a missing one is created. The create is
// exclusive, so that a file another program creates between the look and the create
// (and may have written to already) is opened as it is, never emptied; a directory or
// anything else that is not a file in the way is CreateFailed. beforeCreate,
// when given, is called with the name just before the create. code is 0, or the error
// of the step that failed, whose cause is in file.Failure.
[[nodiscard]] OpenOrCreate SharedOpenOrCreate(SharedFile& file, std::string_view name,
                                              std::uint16_t& code,
                                              void (*beforeCreate)(std::string_view) = nullptr);
// Closes the file; any error is discarded.
void SharedClose(SharedFile& file);
// Closes the file; success or the failure of the close (6 for a file not open).
platform::Status SharedCloseChecked(SharedFile& file);
[[nodiscard]] bool SharedSeek(SharedFile& file, std::int32_t position);
// Reads up to count bytes at the current position; got is 0 when the read failed.
// Fewer bytes, or none at the end of the file, is success. Sets SharedLastError.
[[nodiscard]] bool SharedRead(SharedFile& file, void* buffer, std::uint16_t count,
                              std::uint16_t& got);
// Writes count bytes at the current position; fewer bytes written gives 101 at once.
// Sets SharedLastError.
[[nodiscard]] bool SharedWrite(SharedFile& file, const void* buffer, std::uint16_t count);
// 0 when locked (or the file system has no lock support); otherwise the last result,
// 33 when the range stayed locked through every attempt (about 15 seconds), or when a
// break (SIGINT, SIGTERM) arrived while it waited.
platform::Status SharedLock(SharedFile& file, std::int32_t offset, std::int32_t length);
platform::Status SharedUnlock(SharedFile& file, std::int32_t offset, std::int32_t length);

// Deletes the named file; one attempt.
[[nodiscard]] bool EraseFile(std::string_view name);
// True for an existing file that is not a directory; false for an empty name.
[[nodiscard]] bool FileExists(std::string_view name);
// True when a directory search finds a file of that name (wildcards allowed);
// directories are not found.
[[nodiscard]] bool FileFound(std::string_view name);
// The directory (with a separator added) followed by eight hexadecimal digits made
// from the time of day; no extension. Whether such a file exists is not tested.
[[nodiscard]] Text TempFileName(std::string_view directory);

}  // namespace tarnwell
