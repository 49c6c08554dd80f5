// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell --check: reads the configuration and the template as a run would, writes
// nothing, and reports every fault by file and line with the settings the run would
// use.
#pragma once

#include <string_view>

namespace tarnwell {

// Checks the configuration at configFile (searched: chosen by looking, not named by
// /C), with logFile the /L switch's name when one was given. Returns the exit code:
// 0 when no error was found, else 1.
[[nodiscard]] int CheckConfiguration(std::string_view configFile, bool searched,
                                     std::string_view logFile);

}  // namespace tarnwell
