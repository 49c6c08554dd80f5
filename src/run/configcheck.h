// SPDX-License-Identifier: GPL-2.0-or-later
// A check of the configuration, as each program would use it: the faults of its lines
// (noted as they were read), then those of the settings as a whole (a folder missing
// or not writable by the user the program runs as, a setting a run cannot do without),
// then a report of every fault, by file and line, with the settings the program would
// use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/config.h"

namespace tarnwell {

enum class CheckedProgram : std::uint8_t { Tarnwell, FaxIn };

// Notes in TheConfigRecord the faults of the settings read, for program.
void CheckSettings(CheckedProgram program);

// Writes the report, one UTF-8 line at a time: every fault of TheConfigRecord, the
// settings program would use (runUser, when not empty, the user it runs as), and a
// summary. Returns the number of errors.
using ReportLineWriter = void (*)(std::string_view line);
[[nodiscard]] std::size_t WriteCheckReport(CheckedProgram program, std::string_view runUser,
                                           ReportLineWriter write);

// The report's line for a configuration that could not be read, with every place
// looked at when searched (no file was named).
[[nodiscard]] std::string UnreadableConfigText(const ConfigResult& result, bool searched);

}  // namespace tarnwell
