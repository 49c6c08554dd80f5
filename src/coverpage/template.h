// The template cover page's line operations: tokens filled from the fax's log entry
// and the configuration, and pad statements (@padR(8,"text"), @padL, @padC) that set
// a text right-aligned, left-aligned or centred in a field of fixed width.
#pragma once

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
