// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/strutil.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwell {
namespace {

constexpr std::array<std::uint8_t, 38> kDefaultUpperCase = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 0x80-0x87
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 0x88-0x8F
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55,  // 0x90-0x97
    0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 0x98-0x9F
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // 0xA0-0xA5
};

bool IsPathSeparator(char c) { return c == ':' || c == '\\' || c == '/'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Trailing spaces dropped; "nnH" and "0xnn" rewritten as "$nn".
Text PrepareNumber(std::string_view text) {
  Text t = StripTrailing(text, ' ');
  if (t.size() > 1 && UpperCaseChar(t[t.size() - 1]) == 'H') {
    Text hex = "$";
    hex.Append(t.view().substr(0, t.size() - 1));
    return hex;
  }
  if (t.size() > 2 && t[0] == '0' && UpperCaseChar(t[1]) == 'X') {
    Text hex = "$";
    hex.Append(t.view().substr(2));
    return hex;
  }
  return t;
}

}  // namespace

std::array<std::uint8_t, 38> UpperCaseTable = kDefaultUpperCase;

void InitUpperCaseTable() { UpperCaseTable = kDefaultUpperCase; }

CharSet MakeCharSet(std::string_view members) {
  CharSet set;
  for (char c : members) set.set(static_cast<unsigned char>(c));
  return set;
}

std::uint8_t WordStart(std::uint8_t n, std::string_view text, const CharSet& delimiters) {
  auto in = [&](std::size_t pos) {
    return delimiters.test(static_cast<unsigned char>(text[pos - 1]));
  };
  std::size_t length = text.size() > 255 ? 255 : text.size();
  std::size_t count = 0, position = 1, result = 0;
  while (position <= length && count != n) {
    while (position <= length && in(position)) ++position;
    if (position <= length) ++count;
    if (count == n) {
      result = position;
    } else {
      while (position <= length && !in(position)) ++position;
    }
  }
  return static_cast<std::uint8_t>(result);
}

Text NthWord(std::uint8_t n, std::string_view text, const CharSet& delimiters) {
  std::size_t start = WordStart(n, text, delimiters);
  if (start == 0) return {};
  std::size_t end = start - 1;
  while (end < text.size() && !delimiters.test(static_cast<unsigned char>(text[end]))) ++end;
  return Text(text.substr(start - 1, end - (start - 1)));
}

bool ConvertNumber(std::string_view text, std::int32_t& value, std::uint16_t& errorPosition) {
  value = 0;
  errorPosition = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto fail = [&](std::size_t zeroBasedIndex) {
    value = 0;
    errorPosition = static_cast<std::uint16_t>(zeroBasedIndex + 1);
    return false;
  };
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t magnitude = 0;
  if (i < n && text[i] == '$') {
    ++i;
    if (i >= n) return fail(n);
    for (; i < n; ++i) {
      int digit = HexValue(text[i]);
      if (digit < 0) return fail(i);
      if ((magnitude & 0xF0000000U) != 0) return fail(i);
      magnitude = (magnitude << 4) | static_cast<std::uint32_t>(digit);
    }
    value = static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude);
    return true;
  }
  if (i >= n) return fail(n);
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return fail(i);
    if (magnitude >= 0x10000000U) return fail(i);
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (negative ? magnitude > 0x80000000U : magnitude > 0x7FFFFFFFU) return fail(n);
  value = static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude);
  return true;
}

bool TextToInt32(std::string_view text, std::int32_t& value) {
  Text prepared = PrepareNumber(text);
  std::uint16_t errorPosition = 0;
  if (ConvertNumber(prepared, value, errorPosition)) return true;
  value = errorPosition;
  return false;
}

bool TextToInt16(std::string_view text, std::int16_t& value) {
  std::int32_t wide = 0;
  bool ok = TextToInt32(text, wide);
  value = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(wide) & 0xFFFFU));
  return ok;
}

std::int32_t TextToInt32Trimmed(std::string_view text) {
  std::int32_t value = 0;
  std::uint16_t errorPosition = 0;
  if (!ConvertNumber(StripBoth(text, ' '), value, errorPosition)) return 0;
  return value;
}

Text IntToText(std::int32_t value) {
  char digits[12];
  int count = 0;
  std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text result;
  if (value < 0) result.Append('-');
  while (count > 0) result.Append(digits[--count]);
  return result;
}

ShortString<2> TwoDigits(std::uint32_t value) {
  const char digits[2] = {static_cast<char>('0' + (value / 10) % 10),
                          static_cast<char>('0' + value % 10)};
  return ShortString<2>(std::string_view(digits, 2));
}

std::string_view MonthName(std::uint32_t month) {
  static constexpr std::array<std::string_view, 12> kMonthNames = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "???";
}

Text PadRight(std::string_view text, std::uint8_t width) {
  Text result(text);
  while (result.size() < width) result.Append(' ');
  return result;
}

Text PadLeft(std::string_view text, std::uint8_t width) {
  if (text.size() >= width) return Text(text);
  Text result;
  for (std::size_t i = text.size(); i < width; ++i) result.Append(' ');
  result.Append(text);
  return result;
}

Text CenterText(std::string_view text, std::uint8_t width) {
  if (text.size() >= width) return Text(text);
  std::size_t fill = width - text.size();
  Text result;
  for (std::size_t i = 0; i < fill / 2; ++i) result.Append(' ');
  result.Append(text);
  for (std::size_t i = 0; i < fill - fill / 2; ++i) result.Append(' ');
  return result;
}

Text TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return Text(text.substr(0, end));
}

Text StripLeading(std::string_view text, char ch) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ch) ++start;
  return Text(text.substr(start));
}

Text StripTrailing(std::string_view text, char ch) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ch) --end;
  return Text(text.substr(0, end));
}

Text StripBoth(std::string_view text, char ch) { return StripTrailing(StripLeading(text, ch), ch); }

char UpperCaseChar(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 32);
  if (byte >= 0x80 && byte <= 0xA5) return static_cast<char>(UpperCaseTable[byte - 0x80]);
  return ch;
}

Text UpperCaseText(std::string_view text) {
  Text result;
  for (char c : text) result.Append(UpperCaseChar(c));
  return result;
}

Text AsciiUpperCase(std::string_view text) {
  Text result;
  for (char c : text) result.Append((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
  return result;
}

char SeparatorFor(std::string_view path) {
  return path.find_first_of("\\:") != std::string_view::npos ? '\\' : '/';
}

Text DirectoryOf(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) last = i;
  }
  if (last == std::string_view::npos) return {};
  if (last == 0) return Text(path.substr(0, 1));
  if (path[last] != ':' && path[last - 1] != ':') return Text(path.substr(0, last));
  return Text(path.substr(0, last + 1));
}

Text WithTrailingBackslash(std::string_view path) {
  if (path.empty() || IsPathSeparator(path.back())) return Text(path);
  Text result(path);
  result.Append(SeparatorFor(path));
  return result;
}

Text AppendBackslash(std::string_view path) {
  if (path.empty() || path.back() == '\\' || path.back() == '/') return Text(path);
  Text result(path);
  result.Append(SeparatorFor(path));
  return result;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace tarnwell
