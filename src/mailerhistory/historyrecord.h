// SPDX-License-Identifier: GPL-2.0-or-later
// One record of the mailer's inbound history, INBOUND.HIS (INBn.HIS for a task): 102
// bytes, its numbers little-endian. UpdateMailerHistory appends them; tarnwell-dump
// reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwell::historyrecord {

inline constexpr std::uint16_t kSize = 102;

// Byte offsets of the fields. A text is a length byte and up to its capacity in
// characters.
inline constexpr std::size_t kTime = 0;  // year, month, day, hour, minute, second: six 16-bit words
inline constexpr std::size_t kAddress = 12;  // zone, net, node, point: four 16-bit words
inline constexpr std::size_t kSystemName = 20;
inline constexpr std::size_t kSystemNameCapacity = 30;
inline constexpr std::size_t kRemoteId = 51;
inline constexpr std::size_t kRemoteIdCapacity = 37;
inline constexpr std::size_t kTask = 89;          // one byte
inline constexpr std::size_t kTransferTime = 90;  // 16-bit
inline constexpr std::size_t kFileSize = 92;      // 32-bit
inline constexpr std::size_t kZeroWords = 96;     // three 16-bit words this system leaves zero

}  // namespace tarnwell::historyrecord
