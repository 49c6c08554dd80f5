// The mailer's inbound history file and last-call record: each finished fax is
// entered as a call named "Fax Transmission".
#pragma once

#include "driver/faxlog.h"

namespace tarnwell {

// Updates both files for one fax, or stops the run (exit code 1).
void UpdateMailerHistory(const FaxLogEntry& entry);

}  // namespace tarnwell
