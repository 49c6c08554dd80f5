// The Linux host: the real implementation of Platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwell::platform {

// The process-wide Linux platform (created on first use; installs the SIGINT handler).
Platform& LinuxHost();

// A DOS-style or host-style path as a host path: the drive mapped, the separators
// turned, every name in the letter case written. Returns 0 or 3 (no such drive).
[[nodiscard]] std::uint16_t HostPathAsWritten(std::string_view path, std::string& hostPath);

// Resolves a DOS-style or host-style path to the host path the Linux platform would
// touch: drive mapping, separators, and each existing component in its stored letter
// case. Returns 0 or 3 (no such drive).
[[nodiscard]] std::uint16_t ResolveHostPath(std::string_view path, std::string& hostPath);

}  // namespace tarnwell::platform
