// SPDX-License-Identifier: GPL-2.0-or-later
// The stop sequence that ends a run after an error: colour 12, the console message,
// the same message to the activity log, colour 7, the down line, the closing line of
// the activity log, the exit code. Each message is given once, without the console's
// marker; the console line gets the marker, the activity log the text alone. An error
// given with the failure that caused it is explained on the error stream as well, when
// that failure came with its cause (platform::Status).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace tarnwell {

// "■ TARNWELL v1.00 Down." (configuration and history stops) and "... down." (fax log
// and cover-page stops); "\xFE" is the console marker.
inline constexpr std::string_view kDownLineCapital = "\xFE TARNWELL v1.00 Down.";
inline constexpr std::string_view kDownLineSmall = "\xFE TARNWELL v1.00 down.";

// The marker before a console message: "■ " as a rule, "■" with no blank after it in
// some of the error messages.
enum class Marker : std::uint8_t { Spaced, Tight };

// Stops the run: the marker and text to the console, why explained on the error
// stream, text to the activity log in the style of TheSettings.
[[noreturn]] void StopRun(std::string_view text, std::string_view downLine, int exitCode,
                          Marker marker = Marker::Spaced, const platform::Status& why = {});
[[noreturn]] void StopRun(std::string_view text, std::string_view downLine, int exitCode,
                          const platform::Status& why);

// Writes a console line and the matching activity-log line with the style of
// TheSettings: "■ " + text to the console, text to the log.
void Report(std::string_view text);
// The same in the error colour, then back to colour 7, why explained on the error
// stream after the console line.
void ReportError(std::string_view text, Marker marker = Marker::Spaced,
                 const platform::Status& why = {});
void ReportError(std::string_view text, const platform::Status& why);
// The same where the activity log words the message otherwise than the console.
void ReportError(std::string_view text, std::string_view logText, Marker marker,
                 const platform::Status& why = {});

}  // namespace tarnwell
