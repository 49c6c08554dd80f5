// The mailer's inbound history file and last-call record: each finished fax is
// entered as a call named "Fax Transmission".
#pragma once

#include "driver/faxlog.h"

namespace tarnwell {

// Updates both files for one fax, or stops the run (exit code 1).
void UpdateMailerHistory(const FaxLogEntry& entry);

// Flushes to disk the mailer files written so far in this run, and the folder of any
// mailer file the run created. False when a flush failed; the fax log is then kept.
[[nodiscard]] bool FlushMailerHistory();

}  // namespace tarnwell
