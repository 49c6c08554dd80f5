// SPDX-License-Identifier: GPL-2.0-or-later
// Packed DOS dates and times, the message date and time texts, MSGID numbers, and
// calendar dates as Julian day numbers and seconds since 1970.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgarea/netaddress.h"
#include "support/shortstring.h"

namespace tarnwell {

// Date in the high 16 bits (year-1980:7, month:4, day:5), time in the low 16 bits
// (hour:5, minute:6, second/2:5).
using DosDateTime = std::uint32_t;

struct DateTimeParts {
  std::uint16_t Year = 0;  // in full, e.g. 1994
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
};

[[nodiscard]] DosDateTime PackDosDateTime(const DateTimeParts& parts);
[[nodiscard]] DateTimeParts UnpackDosDateTime(DosDateTime value);
// The present local date and time, read from the platform clock.
[[nodiscard]] DosDateTime CurrentDosDateTime();
[[nodiscard]] ShortString<8> DateText(DosDateTime value);  // MM-DD-YY
[[nodiscard]] ShortString<8> TimeText(DosDateTime value);  // HH:MM:SS, seconds even

[[nodiscard]] ShortString<2> HexByte(std::uint8_t value);
[[nodiscard]] ShortString<4> HexWord(std::uint16_t value);
[[nodiscard]] ShortString<8> HexLong(std::uint32_t value);
[[nodiscard]] Text LowerAscii(std::string_view text);

// The date and time halves ORed with the tick halves, and the same as 8 lower-case
// hexadecimal digits.
[[nodiscard]] std::uint32_t MsgIdValue(DosDateTime value, std::uint32_t ticks);
[[nodiscard]] ShortString<8> MsgIdNumber(DosDateTime value, std::uint32_t ticks);
// Byte 0x01, "MSGID: ", the address, a blank and the MSGID number of this moment; or
// with the serial given, as 8 lower-case hexadecimal digits.
[[nodiscard]] Text MsgIdLine(const NetAddress& address);
[[nodiscard]] Text MsgIdLine(const NetAddress& address, std::uint32_t serial);

[[nodiscard]] std::uint32_t DayNumber(const DateTimeParts& parts);
// Seconds since 1970-01-01 00:00:00 (no zone applied), wrapping in 32 bits.
[[nodiscard]] std::int32_t UnixSeconds(const DateTimeParts& parts);

}  // namespace tarnwell
