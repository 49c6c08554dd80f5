// The pass over the fax program's receive log.
#pragma once

#include <string_view>

#include "run/faxlogentry.h"

namespace tarnwell {

// Fills entry from one fax line of the log (every field but the header lines;
// Density only from a line longer than 32 characters).
void ParseFaxLine(std::string_view line, FaxLogEntry& entry);

// Reads FaxInLog, posts a cover page (and, with FdPath set, the mailer history) for
// every finished fax, then erases the log; or stops the run.
void ProcessFaxLog();

}  // namespace tarnwell
