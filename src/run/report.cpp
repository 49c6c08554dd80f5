#include "run/report.h"

#include "activitylog/activitylog.h"
#include "run/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "support/shortstring.h"

namespace tarnwell {

void StopRun(std::string_view consoleMessage, std::string_view logMessage,
             std::string_view downLine, int exitCode) {
  SetColour(platform::kColourError);
  ConsoleLine(consoleMessage);
  LogLine(logMessage, TheSettings.LogStyle);
  SetColour(platform::kColourNormal);
  ConsoleLine(downLine);
  LogClosing(TheSettings.LogStyle);
  platform::Exit(exitCode);
}

void Report(std::string_view text) {
  ConsoleLine(Cat({"\xFE ", text}));
  LogLine(text, TheSettings.LogStyle);
}

void ReportError(std::string_view consoleMessage, std::string_view logMessage) {
  SetColour(platform::kColourError);
  ConsoleLine(consoleMessage);
  LogLine(logMessage, TheSettings.LogStyle);
  SetColour(platform::kColourNormal);
}

}  // namespace tarnwell
