// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/datetime.h"

#include "platform/platform.h"
#include "support/strutil.h"

namespace tarnwell {

namespace {

char HexNibble(unsigned value) {
  unsigned code = 48 + value;
  if (code > '9') code += 7;
  return static_cast<char>(code);
}

}  // namespace

DosDateTime PackDosDateTime(const DateTimeParts& parts) {
  // Each field is shifted into place and the results added, in 32-bit arithmetic.
  std::uint32_t date = ((static_cast<std::uint32_t>(parts.Year) - 1980U) << 9) +
                       (static_cast<std::uint32_t>(parts.Month) << 5) + parts.Day;
  std::uint32_t time = (static_cast<std::uint32_t>(parts.Hour) << 11) +
                       (static_cast<std::uint32_t>(parts.Minute) << 5) + parts.Second / 2U;
  return (date << 16) + time;
}

DateTimeParts UnpackDosDateTime(DosDateTime value) {
  const std::uint32_t date = value >> 16;
  const std::uint32_t time = value & 0xFFFFU;
  DateTimeParts parts;
  parts.Year = static_cast<std::uint16_t>((date >> 9) + 1980U);
  parts.Month = static_cast<std::uint16_t>((date >> 5) & 15U);
  parts.Day = static_cast<std::uint16_t>(date & 31U);
  parts.Hour = static_cast<std::uint16_t>(time >> 11);
  parts.Minute = static_cast<std::uint16_t>((time >> 5) & 63U);
  parts.Second = static_cast<std::uint16_t>((time & 31U) * 2U);
  return parts;
}

DosDateTime CurrentDosDateTime() {
  const platform::LocalDateTime now = platform::Current().Now();
  DateTimeParts parts;
  parts.Year = now.Year;
  parts.Month = now.Month;
  parts.Day = now.Day;
  parts.Hour = now.Hour;
  parts.Minute = now.Minute;
  parts.Second = now.Second;
  return PackDosDateTime(parts);
}

// Three two-digit fields with a separator between them: always 8 characters.
ShortString<8> ThreeFields(std::uint32_t a, char separator, std::uint32_t b, std::uint32_t c) {
  const std::string_view s(&separator, 1);
  return Cat({TwoDigits(a), s, TwoDigits(b), s, TwoDigits(c)});
}

ShortString<8> DateText(DosDateTime value) {
  const DateTimeParts parts = UnpackDosDateTime(value);
  // The year keeps the last two of its four digits.
  return ThreeFields(parts.Month, '-', parts.Day, parts.Year);
}

ShortString<8> TimeText(DosDateTime value) {
  const DateTimeParts parts = UnpackDosDateTime(value);
  return ThreeFields(parts.Hour, ':', parts.Minute, parts.Second);
}

ShortString<2> HexByte(std::uint8_t value) {
  ShortString<2> text;
  text += HexNibble(value >> 4);
  text += HexNibble(value & 0x0FU);
  return text;
}

ShortString<4> HexWord(std::uint16_t value) {
  ShortString<4> text;
  text += HexByte(static_cast<std::uint8_t>(value >> 8));
  text += HexByte(static_cast<std::uint8_t>(value & 0xFFU));
  return text;
}

ShortString<8> HexLong(std::uint32_t value) {
  ShortString<8> text;
  text += HexWord(static_cast<std::uint16_t>(value >> 16));
  text += HexWord(static_cast<std::uint16_t>(value & 0xFFFFU));
  return text;
}

Text LowerAscii(std::string_view text) {
  Text result;
  for (char c : text) result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return result;
}

std::uint32_t MsgIdValue(DosDateTime value, std::uint32_t ticks) {
  // A bitwise OR of the halves, not a sum.
  const std::uint32_t high = (value >> 16) | (ticks >> 16);
  const std::uint32_t low = (value & 0xFFFFU) | (ticks & 0xFFFFU);
  return (high << 16) | low;
}

ShortString<8> MsgIdNumber(DosDateTime value, std::uint32_t ticks) {
  return LowerAscii(HexLong(MsgIdValue(value, ticks)));
}

Text MsgIdLine(const NetAddress& address) {
  const DosDateTime now = CurrentDosDateTime();
  return MsgIdLine(address, MsgIdValue(now, platform::Current().TickCount()));
}

Text MsgIdLine(const NetAddress& address, std::uint32_t serial) {
  return Cat({"\x01MSGID: ", FormatNetAddress(address), " ", LowerAscii(HexLong(serial))});
}

std::uint32_t DayNumber(const DateTimeParts& parts) {
  std::uint32_t y = parts.Year;
  std::uint32_t m = parts.Month;
  if (m <= 2) {
    y = static_cast<std::uint16_t>(y - 1);
    m += 12;
  }
  m -= 3;
  const std::uint32_t c = y / 100;
  const std::uint32_t a = y % 100;
  return ((146097U * c) >> 2) + ((1461U * a) >> 2) + (153U * m + 2U) / 5U + parts.Day + 1721119U;
}

std::int32_t UnixSeconds(const DateTimeParts& parts) {
  // Unsigned arithmetic wraps as the signed 32-bit result does.
  std::uint32_t seconds = (DayNumber(parts) - 2440588U) * 86400U;
  seconds += static_cast<std::uint32_t>(parts.Hour) * 3600U +
             static_cast<std::uint32_t>(parts.Minute) * 60U + parts.Second;
  return static_cast<std::int32_t>(seconds);
}

}  // namespace tarnwell
