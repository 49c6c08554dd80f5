// SPDX-License-Identifier: GPL-2.0-or-later
// What every page needs of the configuration: an address to post from, written whole,
// and an inbound folder short enough for the subject to name the fax file in it. A run
// without them posts nothing: it stops before its first page, and the receive log
// keeps its faxes for a run with a mended configuration.
#pragma once

namespace tarnwell {

// Stops the run (exit code 1) when the configuration read lacks what a page needs,
// naming the file, and the line where there is one.
void StopUnlessPagesCanBePosted();

}  // namespace tarnwell
