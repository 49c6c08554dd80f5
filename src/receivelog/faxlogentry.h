// SPDX-License-Identifier: GPL-2.0-or-later
// One line of the fax program's receive log, split into its fixed columns.
#pragma once

#include <cstdint>

#include "support/shortstring.h"

namespace tarnwell {

// One entry serves the whole pass over the log and is lent read-only to the
// cover-page and history writers.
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

}  // namespace tarnwell
