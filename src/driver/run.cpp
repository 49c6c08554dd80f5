#include "driver/run.h"

#include "activitylog/activitylog.h"
#include "driver/commandline.h"
#include "driver/keptfaxes.h"
#include "driver/owner.h"
#include "run/config.h"
#include "run/configlines.h"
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
  const Text chosen = DefaultConfigFile();
  std::string named;
  const bool searched = !ConfigFileSwitch(args, named);
  // Before anything is written: a run as root runs as the netmail folder's owner.
  RunAsNetmailOwner(searched ? chosen.view() : std::string_view(named));
  TheSettings.ConfigFile = chosen;
  ParseCommandLine(args);
  ReadConfiguration(TheSettings.ConfigFile, searched);
  WarnOfConfigFaults("tarnwell");

  LogOpening(TheSettings.LogStyle);
  ProcessFaxLog();
  LogClosing(TheSettings.LogStyle);
  return NormalEndCode();
}

}  // namespace tarnwell
