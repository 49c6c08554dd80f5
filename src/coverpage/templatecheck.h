// SPDX-License-Identifier: GPL-2.0-or-later
// The faults of a cover page template that a sysop wants to hear of: a token that is
// none (so it stays in the page as written), a pad statement out of its form (so the
// page loses characters, or gains blanks). The run warns of them, once for each line;
// a check of the configuration reports them, with the template file and line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/config.h"

namespace tarnwell {

// The tokens of line that are none, each with the token it likely meant.
[[nodiscard]] std::vector<std::string> TokenFaults(std::string_view line);

// The pad statements of line out of their form @padL(20,"text"): a letter other than
// R, L or C, a width that is not digits, a blank or anything but a quote after the
// comma, a ")" or no closing quote in the text, no ")" after it; a width above 255.
[[nodiscard]] std::vector<std::string> PadFaults(std::string_view line);

// Notes in TheConfigRecord every fault of the template at path, configured at place:
// a file that cannot be opened, and the faults above of each line as written, with the
// names of the configuration filled in; pad statements around the values a caller or
// the receive log gives, which may hold a ")" or a quote, are noted as worth a look.
void CheckTemplateFile(std::string_view path, const ConfigPlace& place);

}  // namespace tarnwell
