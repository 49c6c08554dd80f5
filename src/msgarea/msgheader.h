// SPDX-License-Identifier: GPL-2.0-or-later
// The header of a stored message (FTS-0001): 190 bytes before the text, its numbers
// little-endian. MsgFolderArea writes it; tarnwell-dump reads it.
#pragma once

#include <cstdint>

namespace tarnwell::msgheader {

// Byte offsets of the fields, each with its size where the field is not one number.
inline constexpr std::int32_t kFromName = 0;  // zero-terminated text
inline constexpr std::int32_t kFromNameSize = 36;
inline constexpr std::int32_t kToName = 36;
inline constexpr std::int32_t kToNameSize = 36;
inline constexpr std::int32_t kSubject = 72;
inline constexpr std::int32_t kSubjectSize = 72;
inline constexpr std::int32_t kDateTimeText = 144;  // "07 Mar 95  09:05:02"
inline constexpr std::int32_t kDateTimeTextSize = 20;
inline constexpr std::int32_t kTimeOfText = 155;  // the time inside DateTimeText
inline constexpr std::int32_t kTimesRead = 164;   // 16-bit numbers from here
inline constexpr std::int32_t kDestNode = 166;
inline constexpr std::int32_t kOrigNode = 168;
inline constexpr std::int32_t kCost = 170;
inline constexpr std::int32_t kOrigNet = 172;
inline constexpr std::int32_t kDestNet = 174;
inline constexpr std::int32_t kMsgDateStamp = 176;  // 32-bit packed DOS date and time: written
inline constexpr std::int32_t kWriteStamp = 180;    // and arrived
inline constexpr std::int32_t kReplyTo = 184;
inline constexpr std::int32_t kAttributes = 186;
inline constexpr std::int32_t kNextReply = 188;
inline constexpr std::int32_t kSize = 190;

inline constexpr std::uint16_t kAttrFileAttached = 0x0010;
inline constexpr std::uint16_t kAttrLocal = 0x0100;

}  // namespace tarnwell::msgheader
