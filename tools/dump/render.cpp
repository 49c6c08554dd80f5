// SPDX-License-Identifier: GPL-2.0-or-later
#include "render.h"

#include <cstdio>

#include "platform/hostpath.h"
#include "support/littleendian.h"

namespace tarnwell::dump {
namespace {

constexpr std::size_t kValueColumn = 20;

std::string Quoted(std::string_view cp437) { return "\"" + Printable(cp437) + "\""; }

// Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  month = shifted < 10 ? shifted + 3 : shifted - 9;
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::uint8_t Byte(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

std::uint16_t Word(std::string_view bytes, std::size_t offset) {
  return LoadLe16(bytes.data() + offset);
}

std::uint32_t Long(std::string_view bytes, std::size_t offset) {
  return LoadLe32(bytes.data() + offset);
}

std::string Printable(std::string_view cp437) {
  std::string escaped;
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      escaped += '^';
      escaped += static_cast<char>(b + 0x40);
    } else {
      escaped += c;
    }
  }
  return platform::Cp437ToUtf8(escaped);
}

std::string ZeroText(std::string_view field) {
  const std::size_t end = field.find('\0');
  return Quoted(field.substr(0, end));
}

std::string CountedText(std::string_view bytes, std::size_t offset, std::size_t capacity) {
  const std::uint8_t length = Byte(bytes, offset);
  if (length <= capacity) return Quoted(bytes.substr(offset + 1, length));
  return Quoted(bytes.substr(offset + 1, capacity)) + "  (length byte " + std::to_string(length) +
         ", more than " + std::to_string(capacity) + ")";
}

std::string Address(std::string_view bytes, std::size_t offset) {
  std::string text = std::to_string(Word(bytes, offset)) + ":" +
                     std::to_string(Word(bytes, offset + 2)) + "/" +
                     std::to_string(Word(bytes, offset + 4));
  if (const std::uint16_t point = Word(bytes, offset + 6); point != 0)
    text += "." + std::to_string(point);
  return text;
}

std::string Calendar(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                     unsigned second) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute,
                second);
  return text;
}

std::string DosStamp(std::uint32_t value) {
  char raw[16];
  std::snprintf(raw, sizeof raw, "  (0x%08X)", static_cast<unsigned>(value));
  if (value == 0) return std::string("none") + raw;
  const unsigned date = value >> 16;
  const unsigned time = value & 0xFFFF;
  return Calendar(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                  (time >> 5) & 0x3F, (time & 0x1F) * 2) +
         raw;
}

std::string UnixStamp(std::int32_t seconds) {
  const std::int64_t all = seconds;
  const std::int64_t days = (all >= 0 ? all : all - 86399) / 86400;
  const auto ofDay = static_cast<unsigned>(all - days * 86400);
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  return Calendar(static_cast<unsigned>(year), month, day, ofDay / 3600, ofDay / 60 % 60,
                  ofDay % 60) +
         "  (" + std::to_string(seconds) + ")";
}

std::string HexRows(std::string_view bytes, std::size_t first, std::size_t last) {
  const std::string_view range = bytes.substr(first, last - first + 1);
  if (range.find_first_not_of('\0') == std::string_view::npos) {
    return "  " + std::to_string(first) + "-" + std::to_string(last) + ": all zero\n";
  }
  std::string rows;
  for (std::size_t row = 0; row < range.size(); row += 16) {
    const std::string_view piece = range.substr(row, 16);
    char label[32];
    std::snprintf(label, sizeof label, "  %3zu:", first + row);
    std::string hex = label;
    std::string ascii;
    for (char c : piece) {
      char pair[4];
      std::snprintf(pair, sizeof pair, " %02X", static_cast<unsigned char>(c));
      hex += pair;
      ascii += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    hex.append((16 - piece.size()) * 3, ' ');
    rows += hex + "  " + ascii + "\n";
  }
  return rows;
}

std::string Field(std::string_view label, std::string_view value) {
  std::string line = "  ";
  line += label;
  line += ':';
  if (line.size() < kValueColumn)
    line.append(kValueColumn - line.size(), ' ');
  else
    line += ' ';
  line += value;
  line += '\n';
  return line;
}

}  // namespace tarnwell::dump
