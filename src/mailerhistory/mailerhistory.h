// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer's inbound history file and last-call record: each finished fax is
// entered as a call named "Fax Transmission".
#pragma once

#include "platform/status.h"
#include "receivelog/faxlogentry.h"

namespace tarnwell {

// Updates both files for one fax, or stops the run (exit code 1).
// The files are not flushed to disk here but noted for FlushMailerHistory.
void UpdateMailerHistory(const FaxLogEntry& entry);

// Run before a fax's cover page is posted: stops the run (exit code 1), with the texts
// UpdateMailerHistory would give, when a file it writes for the fax can be neither
// opened nor created (a missing or unwritable folder, a file that does not open), when
// the last-call file is not empty but shorter than its record, or when the history file
// is too large to append to.
// Found only after the page, that stop would leave the fax in the log and every later
// run would post its page again. Creates and prints nothing when all is well.
void CheckMailerFiles();

// Flushes to disk the mailer files written so far in this run (each opened again and
// flushed once, however many updates wrote it), and the folder (SyncDirectory of
// FdPath) when an update created a file. False when a flush failed or a file could not
// be opened for it, with the first such failure in why (when given); the fax log is
// then kept. It covers the updates since the previous call and forgets them afterwards.
[[nodiscard]] bool FlushMailerHistory(platform::Status* why = nullptr);

}  // namespace tarnwell
