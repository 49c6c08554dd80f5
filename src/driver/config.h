// The configuration file: keyword lines that fill Settings (and LogFile).
#pragma once

#include <string_view>

#include "support/shortstring.h"

namespace tarnwell {

// The configuration file read when no /C switch names one: TARNWELL.CFG in the current
// directory, else the file of that name beside the program. The second choice is not
// tested: reading it reports a missing file.
[[nodiscard]] Text DefaultConfigFile();

// Reads the whole file into Settings and the activity-log state, or stops the run
// with exit code 1 when the file cannot be opened or a line cannot be read.
void ReadConfiguration(std::string_view path);

// Applies one line of the configuration file: its first word is the keyword (any
// case); lines whose first word is no keyword change nothing.
void ApplyConfigurationLine(std::string_view line);

}  // namespace tarnwell
