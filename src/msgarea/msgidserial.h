// SPDX-License-Identifier: GPL-2.0-or-later
// MSGID serial numbers that no two messages of this system share, across runs and
// instances running at once. A serial is never below the number of this moment's MSGID
// (the packed date and time ORed with the tick count), and always above every serial
// reserved before it: runs take their serials in blocks, each reserved under the lock
// of a small file in the netmail folder, which holds the last serial reserved (eight
// hexadecimal digits) and is flushed to disk before any serial of the block is used.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgarea/netaddress.h"
#include "support/shortstring.h"

namespace tarnwell {

// The name of the reservations' file in the netmail folder.
inline constexpr std::string_view kMsgIdSerialFile = ".tarnwell-msgid";
// Serials reserved at once: one flush to disk for as many messages.
inline constexpr std::uint32_t kMsgIdSerialBlock = 64;

// The next serial for a message posted in folder (a netmail folder path ending in a
// separator, or empty for the current folder), at least now. When the file cannot be
// used, the serials of this process still never repeat.
[[nodiscard]] std::uint32_t NextMsgIdSerial(std::string_view folder, std::uint32_t now);

// The MSGID kludge text of a new message posted in folder from address: its serial the
// next one, at least this moment's MSGID number.
[[nodiscard]] Text UniqueMsgIdLine(const NetAddress& address, std::string_view folder);

}  // namespace tarnwell
