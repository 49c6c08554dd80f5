// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux host: the real implementation of Platform.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwell::platform {

// The process-wide Linux platform (created on first use; catches SIGINT and SIGTERM).
Platform& LinuxHost();

// A DOS-style or host-style path as a host path: the drive mapped, the separators
// turned, every name in the letter case written. Success or 3 (no such drive), with
// the drive named.
Status HostPathAsWritten(std::string_view path, std::string& hostPath);

// Resolves a DOS-style or host-style path to the host path the Linux platform would
// touch: drive mapping, separators, and each existing component in its stored letter
// case. Success or 3 (no such drive).
Status ResolveHostPath(std::string_view path, std::string& hostPath);

}  // namespace tarnwell::platform
