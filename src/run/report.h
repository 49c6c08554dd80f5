// The stop sequence that ends a run after an error: colour 12, the console message,
// the same message to the activity log, colour 7, the down line, the closing line of
// the activity log, the exit code.
#pragma once

#include <string_view>

namespace tarnwell {

// "■ TARNWELL v1.00 Down." (configuration and history stops) and "... down." (fax log
// and cover-page stops); "\xFE" is the console marker.
inline constexpr std::string_view kDownLineCapital = "\xFE TARNWELL v1.00 Down.";
inline constexpr std::string_view kDownLineSmall = "\xFE TARNWELL v1.00 down.";

// consoleMessage carries its "■" marker; logMessage is written with the style of
// TheSettings.
[[noreturn]] void StopRun(std::string_view consoleMessage, std::string_view logMessage,
                          std::string_view downLine, int exitCode);

// Writes a console line and the matching activity-log line with the style of
// TheSettings: "■ " + text to the console, text to the log.
void Report(std::string_view text);
// The same in the error colour, then back to colour 7.
void ReportError(std::string_view consoleMessage, std::string_view logMessage);

}  // namespace tarnwell
