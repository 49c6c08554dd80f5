// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/check.h"

#include "activitylog/activitylog.h"
#include "coverpage/templatecheck.h"
#include "driver/owner.h"
#include "platform/console.h"
#include "platform/hostpath.h"
#include "run/config.h"
#include "run/configcheck.h"
#include "run/settings.h"

namespace tarnwell {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitFaults = 1;

void WriteLine(std::string_view utf8) { ConsoleLine(platform::TextToCp437(utf8)); }

}  // namespace

int CheckConfiguration(std::string_view configFile, bool searched, std::string_view logFile) {
  ApplyDefaults();
  TheSettings.ConfigFile = configFile;
  if (!logFile.empty()) ActivityLog.LogFile = ShortString<128>(logFile);
  const ConfigResult result = LoadConfiguration(configFile);
  if (result.FailedAt != ConfigStep::Done && result.FailedAt != ConfigStep::Close) {
    WriteLine(UnreadableConfigText(result, searched));
    return kExitFaults;
  }
  CheckSettings(CheckedProgram::Tarnwell);
  if (!TheSettings.CoverPageTemplate.empty()) {
    CheckTemplateFile(TheSettings.CoverPageTemplate, PlaceOf("COVERPAGE_TEMPLATE"));
  }
  return WriteCheckReport(CheckedProgram::Tarnwell, RunUser(), WriteLine) == 0 ? kExitClean
                                                                               : kExitFaults;
}

}  // namespace tarnwell
