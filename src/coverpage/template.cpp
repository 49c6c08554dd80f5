// SPDX-License-Identifier: GPL-2.0-or-later
#include "coverpage/template.h"

#include <algorithm>
#include <cstdint>

#include "run/report.h"
#include "run/settings.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

void ReportBadPadStatement() { ReportError(kBadPadStatement); }

void AppendBlanks(Text& text, std::size_t count) {
  for (std::size_t i = 0; i < count && text.size() < Text::kMax; ++i) text.Append(' ');
}

// The text "@faxdensity@" stands for; empty for a density character without a name.
std::string_view DensityName(char density) {
  switch (density) {
    case ' ': return "Lo-1D";
    case '*': return "Hi-1D";
    case '%': return "Lo-2D";
    case '#': return "Hi-2D";
    default: return {};
  }
}

// A 16-bit field as the number 0 to 65535.
Text UnsignedText(std::int16_t value) {
  return IntToText(static_cast<std::int32_t>(static_cast<std::uint16_t>(value)));
}

}  // namespace

void ReplaceAll(Text& line, std::string_view token, std::string_view value) {
  if (token.empty()) return;
  std::size_t from = 0;
  for (;;) {
    std::string_view current = line.view();
    std::size_t at = current.find(token, from);
    if (at == std::string_view::npos) return;
    Text replaced;
    replaced.Append(current.substr(0, at));
    replaced.Append(value);
    replaced.Append(current.substr(at + token.size()));
    line = replaced;
    // Go on behind the inserted value; when the cut took it, nothing is left to search.
    from = at + value.size();
    if (from >= line.size()) return;
  }
}

std::uint8_t LastPos(std::string_view text, std::string_view line) {
  if (text.empty()) return 0;
  std::size_t at = line.rfind(text);
  if (at == std::string_view::npos || at >= Text::kMax) return 0;
  return static_cast<std::uint8_t>(at + 1);
}

std::uint8_t LeadingBlanks(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[count] == ' ') ++count;
  return static_cast<std::uint8_t>(std::min<std::size_t>(count, Text::kMax));
}

std::uint8_t TrailingBlanks(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && text[text.size() - 1 - count] == ' ') ++count;
  return static_cast<std::uint8_t>(std::min<std::size_t>(count, Text::kMax));
}

void FillTokens(Text& line, const FaxLogEntry& entry) {
  std::string_view density = DensityName(entry.Density);
  if (!density.empty()) ReplaceAll(line, token::kFaxDensity, density);
  ReplaceAll(line, token::kBbsName, TheSettings.BbsName);
  ReplaceAll(line, token::kSysopName, TheSettings.SysopName);
  ReplaceAll(line, token::kFileName, entry.FileName);
  ReplaceAll(line, token::kFaxDate, entry.FaxDate);
  ReplaceAll(line, token::kFaxTime, entry.FaxTime);
  ReplaceAll(line, token::kTransferTime, entry.TransferTime);
  ReplaceAll(line, token::kRemoteId, entry.RemoteId);
  ReplaceAll(line, token::kFaxStatus, entry.Status);
  ReplaceAll(line, token::kNumPages, UnsignedText(entry.Pages));
  ReplaceAll(line, token::kFileSize, IntToText(entry.FileSize));
  ReplaceAll(line, token::kBaudRate, UnsignedText(entry.BaudRate));
}

// A statement is read by position, not by a grammar:
//   @pad  L  (  width... ,  "  text... "  )
// The letter follows "@pad"; the character after it is skipped as the opening bracket.
// The width runs to the first comma and keeps only its digits; the comma and the
// character after it (the opening quote) are skipped; the text runs to the next double
// quote; that quote and the character after it (the closing bracket) end the
// statement. A part that runs into the end of the line ends the statement there.
//
// Each round removes the "@" of the statement it handles and inserts only characters
// that stood behind it, plus blanks, so every round leaves one "@" fewer in the line
// and the loop ends.
void ApplyPadStatements(Text& line) {
  for (;;) {
    std::size_t position = LastPos(kPadMarker, line);
    if (position == 0) return;
    const Text original = line;
    std::string_view s = original.view();
    const std::size_t n = s.size();
    const std::size_t start = position - 1;  // 0-based index of the "@"

    std::size_t i = start + kPadMarker.size();
    const char letter = i < n ? UpperCaseChar(s[i]) : '\0';
    i += 2;  // the letter and the opening bracket

    Text digits;
    for (; i < n && s[i] != ','; ++i) {
      const char c = s[i];
      if (c >= '0' && c <= '9') {
        digits.Append(c);
      } else if (c == ')' || c == '"') {
        ReportBadPadStatement();
      }
    }
    if (i < n) i += 2;  // the comma and the opening quote

    Text raw;
    for (; i < n && s[i] != '"'; ++i) {
      if (s[i] == ')') {
        ReportBadPadStatement();
      } else {
        raw.Append(s[i]);
      }
    }
    // Exclusive end: behind the closing quote and the bracket after it.
    const std::size_t end = i < n ? std::min(i + 2, n) : n;

    // No digits: the conversion fails and leaves its error position 1 as the width.
    std::int16_t converted = 0;
    static_cast<void>(TextToInt16(digits, converted));
    const auto width = static_cast<std::uint8_t>(converted);

    const Text text = TrimTrailingBlanks(raw);
    Text padded;
    switch (letter) {
      case 'R': padded = PadLeft(text, width); break;
      case 'L': padded = PadRight(text, width); break;
      case 'C': padded = CenterText(text, width); break;
      default: padded = text; break;  // no alignment: the text as it is
    }

    Text result;
    result.Append(s.substr(0, start));
    AppendBlanks(result, LeadingBlanks(padded));
    result.Append(text);
    AppendBlanks(result, TrailingBlanks(padded));
    result.Append(s.substr(end));
    line = result;
  }
}

}  // namespace tarnwell
