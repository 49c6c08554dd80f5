// The pass over the fax program's receive log.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/shortstring.h"

namespace tarnwell {

// One line of the fax receive log, split into its fixed columns. One entry serves the
// whole pass and is lent read-only to the cover-page and history writers.
struct FaxLogEntry {
  ShortString<12> FileName;
  ShortString<20> Status;
  ShortString<80> HeaderLine1;
  ShortString<80> HeaderLine2;
  ShortString<255> EntryLine;
  std::int16_t BaudRate = 0;
  char Density = ' ';
  ShortString<5> FaxDate;
  ShortString<5> FaxTime;
  ShortString<5> TransferTime;
  ShortString<20> RemoteId;
  std::int16_t Pages = 0;
  std::int32_t FileSize = 0;
};

// Fills entry from one fax line of the log (every field but the header lines;
// Density only from a line longer than 32 characters).
void ParseFaxLine(std::string_view line, FaxLogEntry& entry);

// Reads FaxInLog, posts a cover page (and, with FdPath set, the mailer history) for
// every finished fax, then erases the log; or stops the run.
void ProcessFaxLog();

}  // namespace tarnwell
