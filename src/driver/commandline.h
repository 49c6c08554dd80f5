// The command-line switches: /C<cfgname>, /L<logname>, /? and /H, with "/" or "-".
#pragma once

#include <string>
#include <vector>

namespace tarnwell {

// Applies the switches of arguments 1 to the last, in order (argument 0 is the
// program). A later switch of the same letter overrides an earlier one; an unknown
// letter is reported and skipped; help ends the run there.
void ParseCommandLine(const std::vector<std::string>& args);

// The configuration file the /C switches name (the last one counts), or "" and false
// when none does. Nothing is reported or applied.
[[nodiscard]] bool ConfigFileSwitch(const std::vector<std::string>& args, std::string& path);

// Prints the help screen and ends the run with exit code 0, logging nothing.
[[noreturn]] void ShowHelp();

}  // namespace tarnwell
