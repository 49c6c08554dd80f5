// SPDX-License-Identifier: GPL-2.0-or-later
// The pass over the fax program's receive log.
#pragma once

namespace tarnwell {

// Reads FaxInLog, posts a cover page (and, with FdPath set, the mailer history) for
// every finished fax, then erases the log; or stops the run.
void ProcessFaxLog();

}  // namespace tarnwell
