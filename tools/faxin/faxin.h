// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-faxin: enters one received fax into the receive log, so that the next
// tarnwell run posts its cover page.
#pragma once

#include <string>
#include <vector>

namespace tarnwell::faxin {

// Runs the program with its arguments (argument 0 first); returns the exit code, or
// with --run hands the process to tarnwell.
int RunFaxIn(const std::vector<std::string>& args);

}  // namespace tarnwell::faxin
