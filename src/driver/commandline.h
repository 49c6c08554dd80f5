// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line switches: /C<cfgname>, /L<logname>, /? and /H, with "/" or "-".
#pragma once

#include <string>
#include <vector>

namespace tarnwell {

// Applies the switches of arguments 1 to the last, in order (argument 0 is the
// program). A later switch of the same letter overrides an earlier one; an unknown
// letter is reported and skipped; help ends the run there.
void ParseCommandLine(const std::vector<std::string>& args);

// The value of the last switch of letter (capital: 'C' or 'L') in value, or false when
// no switch of that letter stands. Nothing is reported or applied.
[[nodiscard]] bool LastSwitch(const std::vector<std::string>& args, char letter,
                              std::string& value);

// --help and --version, wherever they stand, print their text and end the run with
// exit code 0 before anything else happens.
void ShowHelpOrVersion(const std::vector<std::string>& args);
// True when --check stands among the arguments.
[[nodiscard]] bool CheckAsked(const std::vector<std::string>& args);

// Prints the help screen and ends the run with exit code 0, logging nothing.
[[noreturn]] void ShowHelp();

}  // namespace tarnwell
