// SPDX-License-Identifier: GPL-2.0-or-later
// Two host services outside the Platform seam, for the companion programs: a file's
// modification time, and handing the process over to another program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarnwell::platform {

// The local date and time at which the file (a DOS-style or host-style path) was last
// changed, the file found by the folder rule. Success, or 2/3 when it does not exist.
Status FileModifiedTime(std::string_view path, LocalDateTime& when);

// Replaces this process with the program name: a name without a slash is found beside
// the running program when such a file is executable there, else in the absolute
// folders on PATH (never in the current directory, whatever PATH holds); a path must be
// absolute (3 otherwise) and is run as given. The arguments follow argument 0 (the
// name); no shell sees them. Returns only when the program could not be started, with
// the DOS error (2 when no such program was found).
Status ExecProgram(std::string_view name, const std::vector<std::string>& args);

}  // namespace tarnwell::platform
