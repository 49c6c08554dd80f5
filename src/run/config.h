// The configuration file: keyword lines that fill Settings (and LogFile). Read by the
// run, which stops when the file fails it, and by the receivers' hook, which reports
// the failure in its own way.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"
#include "support/shortstring.h"

namespace tarnwell {

// The configuration file read when no /C switch names one: TARNWELL.CFG in the current
// directory, else the file of that name beside the program, else the system's
// /etc/tarnwell/TARNWELL.CFG. When none exists, reading the one beside the program
// reports the missing file.
[[nodiscard]] Text DefaultConfigFile();

// Applies one line of the configuration file: its first word is the keyword (any
// case); lines whose first word is no keyword change nothing.
void ApplyConfigurationLine(std::string_view line);

// The step at which reading the file failed, and its failure.
enum class ConfigStep : std::uint8_t { Done, Open, LookAhead, ReadLine, Close };
struct ConfigResult {
  ConfigStep FailedAt = ConfigStep::Done;
  platform::Status Code;
};

// Applies every line of the file at path, in order, up to the first failure; the lines
// before it have taken effect. An empty path is a file that cannot be opened. Nothing
// is reported and the file is closed, however the read ends.
[[nodiscard]] ConfigResult LoadConfiguration(std::string_view path);

// Reads the whole file into Settings and the activity-log state, or stops the run
// with exit code 1 when the file cannot be opened or a line cannot be read.
void ReadConfiguration(std::string_view path);

}  // namespace tarnwell
