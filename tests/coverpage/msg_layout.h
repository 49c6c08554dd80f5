// SPDX-License-Identifier: GPL-2.0-or-later
// Expected bytes of stored messages and fax log lines, laid out field by field.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "testlib/fax_fixture.h"

namespace tarnwell::testing {

// The 190-byte header of a stored message; fields not listed stay zero.
struct MsgHeader {
  std::string FromName;
  std::string ToName;
  std::string Subject;
  std::string DateTimeText;  // "07 Mar 95  09:05:02"
  std::uint16_t DestNode = 0;
  std::uint16_t OrigNode = 0;
  std::uint16_t OrigNet = 0;
  std::uint16_t DestNet = 0;
  std::uint32_t MsgDateStamp = 0;
  std::uint32_t WriteStamp = 0;
  std::uint16_t Attributes = 0;
};

inline constexpr std::uint16_t kAttrLocal = 0x0100;
inline constexpr std::uint16_t kAttrFileAttached = 0x0010;

inline std::string LayOutHeader(const MsgHeader& h) {
  std::string out(190, '\0');
  auto text = [&out](std::size_t offset, std::size_t size, const std::string& value) {
    if (value.size() >= size) throw std::logic_error("header text too long: " + value);
    out.replace(offset, value.size(), value);
  };
  auto word = [&out](std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>(value >> 8);
  };
  auto dword = [&word](std::size_t offset, std::uint32_t value) {
    word(offset, static_cast<std::uint16_t>(value & 0xFFFF));
    word(offset + 2, static_cast<std::uint16_t>(value >> 16));
  };
  text(0, 36, h.FromName);
  text(36, 36, h.ToName);
  text(72, 72, h.Subject);
  text(144, 20, h.DateTimeText);
  word(166, h.DestNode);
  word(168, h.OrigNode);
  word(172, h.OrigNet);
  word(174, h.DestNet);
  dword(176, h.MsgDateStamp);
  dword(180, h.WriteStamp);
  word(186, h.Attributes);
  return out;
}

// The DOS packed date (high half) and time (low half).
inline std::uint32_t PackDos(unsigned year, unsigned month, unsigned day, unsigned hour,
                             unsigned minute, unsigned second) {
  std::uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
  std::uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
  return (date << 16) | time;
}

// Message lines end with a carriage return alone.
inline std::string MsgLine(const std::string& text) { return text + "\r"; }

// One call of the fax receive log in its fixed columns, and its line.
using FaxCall = FaxLineFields;
inline std::string FaxLogLine(const FaxCall& call) { return FaxLine(call); }

}  // namespace tarnwell::testing
