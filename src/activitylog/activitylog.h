// SPDX-License-Identifier: GPL-2.0-or-later
// The activity log: every reported event as one line of a text file that many runs
// append to, in one of four line styles. Each call opens, writes and closes the file;
// nothing happens while LogFile is empty. A failure to open, write or close the file
// ends the process as a run-time error.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/shortstring.h"

namespace tarnwell {

enum class LogStyle : std::uint8_t { FD = 0, BINK = 1, QUICK = 2, DBRIDGE = 3 };

// Process-wide activity-log state.
struct ActivityLogState {
  ShortString<255> LogFile;       // empty = no activity log
  ShortString<255> ProgramName;   // "TARNWELL"
  ShortString<255> ProgramTitle;  // "TARNWELL v1.00"
};
extern ActivityLogState ActivityLog;

void LogOpening(LogStyle style);
void LogLine(std::string_view text, LogStyle style);
void LogClosing(LogStyle style);

}  // namespace tarnwell
