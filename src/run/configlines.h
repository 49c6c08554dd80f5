// SPDX-License-Identifier: GPL-2.0-or-later
// The faults of single configuration lines, found as each line is read: a keyword
// that is none, a value cut or missing, an address that is not one. The run warns of
// them and goes on as the lines say; a check reports them and fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "msgarea/netaddress.h"
#include "run/config.h"
#include "support/shortstring.h"

namespace tarnwell {

// The longest FAX_INBOUND, its separator included, that leaves room in a message's
// subject for the fax file's name behind it.
inline constexpr std::size_t kMaxInboundLength = 59;
// The example address of the shipped configurations, which is some other system's.
inline constexpr NetAddress kExampleAddress{2, 250, 100, 0};
// The longest sysop's name a message holds as its addressee.
inline constexpr std::size_t kMaxAddresseeLength = 35;

// Adds a fault to TheConfigRecord; nothing for a line without a place (no file).
void NoteConfigFault(const ConfigPlace& place, std::string text, bool error = true);

// The address of an ADDRESS value: the value up to its first blank or tab. What
// follows is a comment.
[[nodiscard]] Text AddressWord(std::string_view rest);

// Notes the faults of one line read at place.
void CheckConfigurationLine(std::string_view line, const ConfigPlace& place);

// Writes each fault of TheConfigRecord on standard error as a warning:
// "<program>: TARNWELL.CFG:12: warning: unknown keyword ...". With only given, the
// faults of the lines of other keywords are left out (a line with no keyword is not).
void WarnOfConfigFaults(std::string_view program, const std::vector<std::string_view>& only = {});

// The keyword nearest to word (upper case) when it is likely a slip of the pen, else "".
[[nodiscard]] std::string_view NearestKeyword(std::string_view word);

}  // namespace tarnwell
