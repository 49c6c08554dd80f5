// SPDX-License-Identifier: GPL-2.0-or-later
// The program's run sequence, from the banner to the exit code.
#pragma once

#include <string>
#include <vector>

namespace tarnwell {

// Runs the program with its arguments (argument 0 first) and returns the exit code of
// a normal end; every stop ends the process through the platform instead.
int RunProgram(const std::vector<std::string>& args);

}  // namespace tarnwell
