#include "run/settings.h"

namespace tarnwell {

Settings TheSettings;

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
