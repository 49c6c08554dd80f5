// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-faxin --check: the configuration as the hook reads it, its faults by file
// and line, and the settings the hook would use.
#pragma once

#include <string>

namespace tarnwell::faxin {

// Returns the exit code: 0 when no error was found, else 1. searched: the file was
// chosen by looking, not named by -c.
[[nodiscard]] int CheckFaxInConfiguration(const std::string& configFile, bool searched);

}  // namespace tarnwell::faxin
