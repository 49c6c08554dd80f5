// The system calls the parts of the Linux platform share: errno turned into a DOS error
// number and noted as the last failure, the calls a signal can interrupt made again,
// and the local time of a moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tarnwell::platform {

// The one translation of errno into a DOS error number. hostPath, when given, tells a
// missing file (2) from a missing directory on the way to it (3).
[[nodiscard]] std::uint16_t DosErrorFromErrno(int err, const std::string* hostPath = nullptr);
// A host call that failed with err: notes the failure (operation, the host path, the
// system's text for err) as the last one and returns its DOS error number. Every
// failing operation of the Linux platform ends here, err standing in for a failure
// that the system did not report itself (EISDIR for a directory opened as a file, say).
[[nodiscard]] std::uint16_t Failed(const char* operation, int err, const std::string& hostPath);

// The local date and time of a moment given in seconds since 1970 (TZ applies).
[[nodiscard]] LocalDateTime LocalDateTimeAt(std::int64_t seconds, std::uint16_t hundredths);

// Whether path names something (a link counts, wherever it points); "" is the current
// directory.
[[nodiscard]] bool PathExists(const std::string& path);
// Whether path names a directory, or a link to one; "" is the current directory.
[[nodiscard]] bool IsDirectory(const std::string& path);

// open(2), made again while a signal interrupts it: the descriptor, or -1 with errno set.
[[nodiscard]] int RetryOpen(const std::string& path, int flags, unsigned mode = 0);
// Writes all of data where the descriptor stands (the console streams). 0, or the DOS
// error, noted under stream's name; a write that makes no progress gives 101.
[[nodiscard]] std::uint16_t WriteAll(int fd, const char* data, std::size_t size,
                                     const std::string& stream);

}  // namespace tarnwell::platform
