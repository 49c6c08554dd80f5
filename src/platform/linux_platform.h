// The Linux host: the real implementation of Platform.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwell::platform {

// The process-wide Linux platform (created on first use; installs the SIGINT handler).
Platform& LinuxHost();

// The one translation of errno into a DOS error number. hostPath, when given, tells a
// missing file (2) from a missing directory on the way to it (3).
[[nodiscard]] std::uint16_t DosErrorFromErrno(int err, const std::string* hostPath = nullptr);

// The local date and time of a moment given in seconds since 1970 (TZ applies).
[[nodiscard]] LocalDateTime LocalDateTimeAt(std::int64_t seconds, std::uint16_t hundredths);

// Resolves a DOS-style or host-style path to the host path the Linux platform would
// touch: drive mapping, separators, and each existing component in its stored letter
// case. Returns 0 or 3 (no such drive).
[[nodiscard]] std::uint16_t ResolveHostPath(std::string_view path, std::string& hostPath);

}  // namespace tarnwell::platform
