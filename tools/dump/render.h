// SPDX-License-Identifier: GPL-2.0-or-later
// Building blocks shared by the readers of tarnwell-dump: little-endian fields, texts
// as printable UTF-8, dates, addresses and hexadecimal rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell::dump {

// Little-endian numbers at an offset; the caller makes sure the bytes are there.
[[nodiscard]] std::uint8_t Byte(std::string_view bytes, std::size_t offset);
[[nodiscard]] std::uint16_t Word(std::string_view bytes, std::size_t offset);
[[nodiscard]] std::uint32_t Long(std::string_view bytes, std::size_t offset);

// Code page 437 text as UTF-8, with every byte below 32 in caret form (0x01 is "^A",
// 0x0A is "^J"), so no control byte reaches the terminal.
[[nodiscard]] std::string Printable(std::string_view cp437);

// A zero-terminated text field (all of it when it holds no zero byte), quoted.
[[nodiscard]] std::string ZeroText(std::string_view field);

// A text field of a length byte and capacity characters at offset, quoted. A length
// byte above the capacity is shown cut to the capacity and named.
[[nodiscard]] std::string CountedText(std::string_view bytes, std::size_t offset,
                                      std::size_t capacity);

// zone:net/node, with .point when the point is not 0, from four words at offset.
[[nodiscard]] std::string Address(std::string_view bytes, std::size_t offset);

// YYYY-MM-DD hh:mm:ss from the six numbers as they stand.
[[nodiscard]] std::string Calendar(unsigned year, unsigned month, unsigned day, unsigned hour,
                                   unsigned minute, unsigned second);

// A packed DOS date and time (date in the high half) decoded, with the raw value:
// "1995-03-07 09:05:00  (0x1E674880)"; a zero value shows as "none  (0x00000000)".
[[nodiscard]] std::string DosStamp(std::uint32_t value);

// Seconds since 1970-01-01 00:00:00, no time zone applied, as a calendar date and
// time followed by the number: "1995-03-07 09:01:03  (794566863)".
[[nodiscard]] std::string UnixStamp(std::int32_t seconds);

// The bytes first..last (inclusive, offsets within bytes) as rows of 16, each row
// "  <offset>: <hex bytes>  <ASCII>"; a range of zero bytes only is one line
// "  <first>-<last>: all zero".
[[nodiscard]] std::string HexRows(std::string_view bytes, std::size_t first, std::size_t last);

// "label" padded to the value column, the value, and a line feed.
[[nodiscard]] std::string Field(std::string_view label, std::string_view value);

}  // namespace tarnwell::dump
