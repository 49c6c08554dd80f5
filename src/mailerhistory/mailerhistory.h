// The mailer's inbound history file and last-call record: each finished fax is
// entered as a call named "Fax Transmission".
#pragma once

#include "receivelog/faxlogentry.h"

namespace tarnwell {

// Updates both files for one fax, or stops the run (exit code 1).
// The files are not flushed to disk here but noted for FlushMailerHistory.
void UpdateMailerHistory(const FaxLogEntry& entry);

// Flushes to disk the mailer files written so far in this run (each opened again and
// flushed once, however many updates wrote it), and the folder (SyncDirectory of
// FdPath) when an update created a file. False when a flush failed or a file could not
// be opened for it; the fax log is then kept. It covers the updates since the previous
// call and forgets them afterwards.
[[nodiscard]] bool FlushMailerHistory();

}  // namespace tarnwell
