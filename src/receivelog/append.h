// SPDX-License-Identifier: GPL-2.0-or-later
// The writer's half of the receive log's lock: a receiver's hook appends a fax line
// under the lock of the whole log, so that a line entered while a pass runs is either
// read by that pass or kept for the next one (the pass's half is in reader.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace tarnwell {

// Appends line and a CR LF to the log at path, creating the log with its two header
// lines when it is missing or empty. The whole log is locked for the append, which is
// one write, flushed to disk; a log renamed over or deleted while the lock was awaited
// is opened again. Returns success or the failure, with its cause; on failure nothing
// of the line is left in the log, and a log this call created is removed again.
platform::Status AppendReceiveLogLine(std::string_view path, std::string_view line);

}  // namespace tarnwell
