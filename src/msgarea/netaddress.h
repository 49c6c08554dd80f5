// SPDX-License-Identifier: GPL-2.0-or-later
// FidoNet network addresses: zone:net/node.point.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/shortstring.h"

namespace tarnwell {

struct NetAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;  // 0 = the node itself

  [[nodiscard]] bool IsZero() const { return Zone == 0 && Net == 0 && Node == 0 && Point == 0; }
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// zone ":" net "/" node, then "." point when the point is not 0.
[[nodiscard]] Text FormatNetAddress(const NetAddress& address);

// Reads text into result; parts the text leaves out come from defaults, except the
// point, which is 0 unless given. defaults and result may be the same record. True
// when every number in the text converted.
[[nodiscard]] bool ParseNetAddress(std::string_view text, const NetAddress& defaults,
                                   NetAddress& result);

// Reads an address as FidoNet writes it, whole: zone ":" net "/" node, then "." point
// and "@" domain when given (2:203/42, 2:203/42.7@fidonet), each number decimal, from
// 0 to 65535, the zone not 0. Nothing else may stand in the text; the domain, letters,
// digits, "." "-" and "_", is read and not kept. False, and result unchanged, for
// anything else.
[[nodiscard]] bool ParseFullNetAddress(std::string_view text, NetAddress& result);

}  // namespace tarnwell
