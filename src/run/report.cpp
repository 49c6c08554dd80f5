// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/report.h"

#include "activitylog/activitylog.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "support/shortstring.h"

namespace tarnwell {

namespace {

Text Marked(std::string_view text, Marker marker) {
  return Cat({marker == Marker::Tight ? "\xFE" : "\xFE ", text});
}

}  // namespace

void StopRun(std::string_view text, std::string_view downLine, int exitCode, Marker marker,
             const platform::Status& why) {
  ReportError(text, marker, why);
  ConsoleLine(downLine);
  LogClosing(TheSettings.LogStyle);
  platform::Exit(exitCode);
}

void StopRun(std::string_view text, std::string_view downLine, int exitCode,
             const platform::Status& why) {
  StopRun(text, downLine, exitCode, Marker::Spaced, why);
}

void Report(std::string_view text) {
  ConsoleLine(Marked(text, Marker::Spaced));
  LogLine(text, TheSettings.LogStyle);
}

void ReportError(std::string_view text, Marker marker, const platform::Status& why) {
  ReportError(text, text, marker, why);
}

void ReportError(std::string_view text, const platform::Status& why) {
  ReportError(text, text, Marker::Spaced, why);
}

void ReportError(std::string_view text, std::string_view logText, Marker marker,
                 const platform::Status& why) {
  SetColour(platform::kColourError);
  ConsoleLine(Marked(text, marker));
  ExplainFailure(why);
  LogLine(logText, TheSettings.LogStyle);
  SetColour(platform::kColourNormal);
}

}  // namespace tarnwell
