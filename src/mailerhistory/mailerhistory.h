// The mailer's inbound history file and last-call record: each finished fax is
// entered as a call named "Fax Transmission".
#pragma once

#include "run/faxlogentry.h"

namespace tarnwell {

// Updates both files for one fax, or stops the run (exit code 1).
// Each file is flushed to disk (Sync) just before the update closes it; a failed flush
// does not stop the run but is kept for FlushMailerHistory.
void UpdateMailerHistory(const FaxLogEntry& entry);

// Flushes to disk the mailer files written so far in this run, and the folder of any
// mailer file the run created. False when a flush failed; the fax log is then kept.
// The files themselves were flushed as each update closed them, so this reports those
// results and flushes the folder (SyncDirectory of FdPath) when an update created a
// file. It covers the updates since the previous call and forgets them afterwards.
[[nodiscard]] bool FlushMailerHistory();

}  // namespace tarnwell
