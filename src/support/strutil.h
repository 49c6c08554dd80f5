// SPDX-License-Identifier: GPL-2.0-or-later
// Text operations shared by the whole program: words over a delimiter set, text and
// numbers, filling to a width, trimming, upper-casing and directory paths. Every
// operation takes a copy and returns a new text of at most 255 characters; only the
// upper-casing ones read process-wide state (UpperCaseTable).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "support/shortstring.h"

namespace tarnwell {

using CharSet = std::bitset<256>;
CharSet MakeCharSet(std::string_view members);
inline const CharSet kSpaceOnly = MakeCharSet(" ");

// ---- Words ----------------------------------------------------------------------
// 1-based position of word n (0 = no such word).
[[nodiscard]] std::uint8_t WordStart(std::uint8_t n, std::string_view text,
                                     const CharSet& delimiters);
[[nodiscard]] Text NthWord(std::uint8_t n, std::string_view text, const CharSet& delimiters);

// ---- Numbers --------------------------------------------------------------------
// Reads a whole text as a signed 32-bit number: leading spaces, an optional sign, then
// decimal digits or "$" and hexadecimal digits, nothing after them. On failure value
// is 0 and errorPosition the 1-based position at fault (leading spaces counted).
[[nodiscard]] bool ConvertNumber(std::string_view text, std::int32_t& value,
                                 std::uint16_t& errorPosition);
// Trailing spaces dropped, "nnH" and "0xnn" taken as hexadecimal. On success value is
// the number (TextToInt16: its low 16 bits); on failure it is the error position, never 0.
[[nodiscard]] bool TextToInt16(std::string_view text, std::int16_t& value);
[[nodiscard]] bool TextToInt32(std::string_view text, std::int32_t& value);
// Spaces stripped at both ends; 0 when the text does not convert.
[[nodiscard]] std::int32_t TextToInt32Trimmed(std::string_view text);
[[nodiscard]] Text IntToText(std::int32_t value);
// The last two decimal digits of value, a leading "0" below 10: 7 gives 07, 2026 gives 26.
[[nodiscard]] ShortString<2> TwoDigits(std::uint32_t value);
// "Jan" to "Dec" for months 1 to 12, "???" for any other number.
[[nodiscard]] std::string_view MonthName(std::uint32_t month);

// The fewest insertions, deletions and changes of one character that turn a into b, for
// naming the word a sysop likely meant.
[[nodiscard]] std::size_t EditDistance(std::string_view a, std::string_view b);

// ---- Widths and ends -------------------------------------------------------------
// Fill with blanks to width; a text already as long as the width stays unchanged.
[[nodiscard]] Text PadRight(std::string_view text, std::uint8_t width);
[[nodiscard]] Text PadLeft(std::string_view text, std::uint8_t width);
[[nodiscard]] Text CenterText(std::string_view text, std::uint8_t width);  // odd blank behind
// Removes trailing characters of code 32 or below.
[[nodiscard]] Text TrimTrailingBlanks(std::string_view text);
[[nodiscard]] Text StripLeading(std::string_view text, char ch);
[[nodiscard]] Text StripTrailing(std::string_view text, char ch);
[[nodiscard]] Text StripBoth(std::string_view text, char ch);

// ---- Upper case ---------------------------------------------------------------------
// Upper-case images of the characters 0x80 to 0xA5; filled once at start.
extern std::array<std::uint8_t, 38> UpperCaseTable;
void InitUpperCaseTable();
[[nodiscard]] char UpperCaseChar(char ch);
[[nodiscard]] Text UpperCaseText(std::string_view text);
[[nodiscard]] Text AsciiUpperCase(std::string_view text);  // "a"-"z" only

// ---- Paths --------------------------------------------------------------------------
// ":", "\" and "/" separate directories. A separator that these operations append is
// "\" when the path holds a "\" or ":", and "/" otherwise, so DOS-style and host-style
// paths both stay in their own style.
[[nodiscard]] Text DirectoryOf(std::string_view path);
// Appends a separator unless the path is empty or ends in ":", "\" or "/".
[[nodiscard]] Text WithTrailingBackslash(std::string_view path);
// Appends a separator unless the path is empty or ends in "\" or "/"; "C:" gives "C:\".
// A path of 255 characters stays unchanged.
[[nodiscard]] Text AppendBackslash(std::string_view path);
// The separator appended to path by the two operations above.
[[nodiscard]] char SeparatorFor(std::string_view path);

}  // namespace tarnwell
