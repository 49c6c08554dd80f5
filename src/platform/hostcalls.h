// SPDX-License-Identifier: GPL-2.0-or-later
// What the parts of the Linux platform share: errno turned into a DOS error number and
// a Status with its cause, the refusals the platform makes itself, the console streams'
// writes, and the local time of a moment.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tarnwell::platform {

// Refusals the Linux platform makes itself where the system would have gone on: each
// is access denied (5), explained in words of its own. They stand in the place of an
// errno (and are told from one by being negative) in the calls that return one.
enum Refusal : int {
  kRefusedFifo = -1,  // a FIFO, which would block whoever opens it
  kRefusedSocket = -2,
  kRefusedDevice = -3,
  kRefusedSymbolicLink = -4,  // a symbolic link at a name that is never followed
  kRefusedHardLinks = -5,     // a file with more than one name, any of them another's
  kRefusedLinkOwner = -6,     // a symbolic link that another user made
  kRefusedOwner = -7,         // a file of another user where only this user's belongs
};

// 0 for a regular file, EISDIR for a folder, else the refusal of its kind.
[[nodiscard]] int RefusalOfType(mode_t mode);

// The one translation of errno into a DOS error number. hostPath, when given, tells a
// missing file (2) from a missing directory on the way to it (3).
[[nodiscard]] std::uint16_t DosErrorFromErrno(int err, const std::string* hostPath = nullptr);
// A host call that failed with err (an errno or a Refusal): its DOS error number with
// the cause, the operation, the host path from the root and the system's text for err.
// Every failing operation of the Linux platform ends here, err standing in for a
// failure that the system did not report itself (EISDIR for a folder opened as a file,
// say).
[[nodiscard]] Status Failed(const char* operation, int err, const std::string& hostPath);
// The same with the DOS error number code in place of err's.
[[nodiscard]] Status FailedAs(std::uint16_t code, const char* operation, int err,
                              const std::string& hostPath);

// Makes SIGINT and SIGTERM a break: noted, and any wait in progress ended.
void CatchBreaks();
// Set once SIGINT or SIGTERM arrived.
[[nodiscard]] bool BreakArrived();
// Whether a call that a signal interrupted (EINTR) is made again: always, unless a
// break arrived since the wait began (breakBefore tells whether one had arrived then),
// which ends the wait.
[[nodiscard]] bool RetryAfterSignal(bool breakBefore);

// The local date and time of a moment given in seconds since 1970 (TZ applies).
[[nodiscard]] LocalDateTime LocalDateTimeAt(std::int64_t seconds, std::uint16_t hundredths);

// Whether path names something (a link counts, wherever it points); "" is the current
// directory.
[[nodiscard]] bool PathExists(const std::string& path);
// Whether path names a directory, or a link to one; "" is the current directory.
[[nodiscard]] bool IsDirectory(const std::string& path);

// Writes all of data where the descriptor stands (the console streams). Success, or
// the failure named after stream; a write that makes no progress gives 101.
[[nodiscard]] Status WriteAll(int fd, const char* data, std::size_t size,
                              const std::string& stream);

}  // namespace tarnwell::platform
