// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/settings.h"

namespace tarnwell {

Settings TheSettings;

std::array<std::string, 2> VersionLines(std::string_view program) {
  return {std::string(program) + " (TARNWELL) " + std::string(kVersion), std::string(kCopyright)};
}

void ApplyDefaults() {
  TheSettings = Settings{};
  TheSettings.ConfigFile = kDefaultConfigFile;
  TheSettings.UseMlHistory = false;
  TheSettings.LogStyle = LogStyle::FD;
  ActivityLog.LogFile.Clear();
  ActivityLog.ProgramName = kProgramName;
  ActivityLog.ProgramTitle = kProgramTitle;
}

}  // namespace tarnwell
