// The configuration file: keyword lines that fill Settings (and LogFile).
#pragma once

#include <string_view>

namespace tarnwell {

// Reads the whole file into Settings and the activity-log state, or stops the run
// with exit code 1 when the file cannot be opened or a line cannot be read.
void ReadConfiguration(std::string_view path);

// Applies one line of the configuration file: its first word is the keyword (any
// case); lines whose first word is no keyword change nothing.
void ApplyConfigurationLine(std::string_view line);

}  // namespace tarnwell
