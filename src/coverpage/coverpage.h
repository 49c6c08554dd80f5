// SPDX-License-Identifier: GPL-2.0-or-later
// Cover pages: the netmail message posted to the sysop for each finished fax.
#pragma once

#include "receivelog/faxlogentry.h"

namespace tarnwell {

// Each posts one message for the fax, or stops the run when the netmail folder cannot
// be opened or closed (or, for the template layout, the template cannot be opened).
// The result is false when the message could not be written (already reported); the
// fax log pass then keeps the log so that the fax is posted again on the next run.
[[nodiscard]] bool PostBuiltinCover(const FaxLogEntry& entry);   // the fixed layout
[[nodiscard]] bool PostTemplateCover(const FaxLogEntry& entry);  // the template layout

// A fax line that names a file but whose status is not FINISHED: a fax the receiver
// did not finish.
[[nodiscard]] bool IsUnfinishedFax(const FaxLogEntry& entry);
// A short notice of such a fax to the sysop (the caller, the pages received, the
// status, the file named), with the same stops and result as a cover page.
[[nodiscard]] bool PostFailedFaxNotice(const FaxLogEntry& entry);

}  // namespace tarnwell
