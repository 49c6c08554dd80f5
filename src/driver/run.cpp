#include "driver/run.h"

#include "activitylog/activitylog.h"
#include "driver/commandline.h"
#include "driver/config.h"
#include "driver/faxlog.h"
#include "run/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "support/sharedfile.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr std::string_view kBannerLine = "TARNWELL v1.00 => Cover Page Maker for DOVRA/FD 2.20";
constexpr std::string_view kMakerLine = "Copyright (c) the TARNWELL developers";

// TARNWELL.CFG in the current directory, else the file of that name beside the
// program. The second choice is not tested: reading it reports a missing file.
void ChooseConfigFile() {
  if (FileExists(kDefaultConfigFile)) return;
  const Text programDirectory = WithTrailingBackslash(DirectoryOf(platform::Current().ProgramPath()));
  TheSettings.ConfigFile = Cat({programDirectory, kDefaultConfigFile});
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  InitUpperCaseTable();
  ActivityLog.LogFile.Clear();

  ConsoleLine("");
  SetColour(platform::kColourBanner);
  ConsoleLine(kBannerLine);
  SetColour(platform::kColourMaker);
  ConsoleLine(kMakerLine);
  SetColour(platform::kColourNormal);

  ApplyDefaults();
  ChooseConfigFile();
  ParseCommandLine(args);
  ReadConfiguration(TheSettings.ConfigFile);

  LogOpening(TheSettings.LogStyle);
  ProcessFaxLog();
  LogClosing(TheSettings.LogStyle);
  return 0;
}

}  // namespace tarnwell
