// SPDX-License-Identifier: GPL-2.0-or-later
// The template cover page's line operations: tokens filled from the fax's log entry
// and the configuration, and pad statements (@padR(8,"text"), @padL, @padC) that set
// a text right-aligned, left-aligned or centred in a field of fixed width.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "receivelog/faxlogentry.h"
#include "support/shortstring.h"

namespace tarnwell {

inline constexpr std::string_view kBadPadStatement =
    "ERROR: Badly formed pad statement in template file";
// The same as the console shows it, marker first.
inline constexpr std::string_view kBadPadStatementConsole =
    "\xFE ERROR: Badly formed pad statement in template file";

// The tokens of a template line, each matched exactly with its two "@" signs, in the
// order they are filled in.
namespace token {
inline constexpr std::string_view kFaxDensity = "@faxdensity@";
inline constexpr std::string_view kBbsName = "@bbsname@";
inline constexpr std::string_view kSysopName = "@sysopname@";
inline constexpr std::string_view kFileName = "@filename@";
inline constexpr std::string_view kFaxDate = "@faxdate@";
inline constexpr std::string_view kFaxTime = "@faxtime@";
inline constexpr std::string_view kTransferTime = "@transfertime@";
inline constexpr std::string_view kRemoteId = "@remoteid@";
inline constexpr std::string_view kFaxStatus = "@faxstatus@";
inline constexpr std::string_view kNumPages = "@numpages@";
inline constexpr std::string_view kFileSize = "@filesize@";
inline constexpr std::string_view kBaudRate = "@baudrate@";
}  // namespace token
inline constexpr std::array<std::string_view, 12> kTemplateTokens = {
    token::kFaxDensity, token::kBbsName,  token::kSysopName,    token::kFileName,
    token::kFaxDate,    token::kFaxTime,  token::kTransferTime, token::kRemoteId,
    token::kFaxStatus,  token::kNumPages, token::kFileSize,     token::kBaudRate};
// What starts a pad statement: @padR(8,"text"), @padL, @padC.
inline constexpr std::string_view kPadMarker = "@pad";

// Replaces every occurrence of token in line by value, from left to right. The search
// goes on behind each inserted value, so a value is never searched itself. The line is
// cut at 255 characters after each insertion. An empty token changes nothing.
void ReplaceAll(Text& line, std::string_view token, std::string_view value);

// 1-based position of the last occurrence of text in line; 0 when there is none or
// text is empty.
[[nodiscard]] std::uint8_t LastPos(std::string_view text, std::string_view line);

// Number of blanks (character 32 only) at the start, or at the end, of text. A text of
// blanks only counts its blanks at both ends.
[[nodiscard]] std::uint8_t LeadingBlanks(std::string_view text);
[[nodiscard]] std::uint8_t TrailingBlanks(std::string_view text);

// Fills the tokens ("@sysopname@", "@numpages@", ...) in their fixed order, each over
// the whole line as the earlier ones left it. Reads BbsName and SysopName of
// TheSettings.
void FillTokens(Text& line, const FaxLogEntry& entry);

// Replaces each pad statement, the last in the line first, by its padded text. Every
// ")" or double quote in a width, and every ")" in a text, is reported as a badly
// formed statement on the console and in the activity log, and dropped.
void ApplyPadStatements(Text& line);

}  // namespace tarnwell
