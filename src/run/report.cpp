#include "run/report.h"

#include "activitylog/activitylog.h"
#include "run/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "support/shortstring.h"

namespace tarnwell {

namespace {

Text Marked(std::string_view text, Marker marker) {
  return Cat({marker == Marker::Tight ? "\xFE" : "\xFE ", text});
}

}  // namespace

void StopRun(std::string_view text, std::string_view downLine, int exitCode, Marker marker) {
  ReportError(text, marker);
  ConsoleLine(downLine);
  LogClosing(TheSettings.LogStyle);
  platform::Exit(exitCode);
}

void Report(std::string_view text) {
  // A new step: what failed before it was dealt with.
  platform::ForgetFailure();
  ConsoleLine(Marked(text, Marker::Spaced));
  LogLine(text, TheSettings.LogStyle);
}

void ReportError(std::string_view text, Marker marker) { ReportError(text, text, marker); }

void ReportError(std::string_view text, std::string_view logText, Marker marker) {
  SetColour(platform::kColourError);
  ConsoleLine(Marked(text, marker));
  ExplainFailure();
  LogLine(logText, TheSettings.LogStyle);
  SetColour(platform::kColourNormal);
}

}  // namespace tarnwell
