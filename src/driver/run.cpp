// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/run.h"

#include "activitylog/activitylog.h"
#include "driver/check.h"
#include "driver/commandline.h"
#include "driver/faxlog.h"
#include "driver/keptfaxes.h"
#include "driver/owner.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "run/config.h"
#include "run/configlines.h"
#include "run/settings.h"
#include "support/sharedfile.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr std::string_view kBannerLine = "TARNWELL v1.00 => Cover Page Maker for DOVRA/FD 2.20";

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  InitUpperCaseTable();
  ActivityLog.LogFile.Clear();

  ShowHelpOrVersion(args);
  const bool check = CheckAsked(args);
  if (!check) {
    ConsoleLine("");
    SetColour(platform::kColourBanner);
    ConsoleLine(kBannerLine);
    SetColour(platform::kColourMaker);
    ConsoleLine(kCopyright);
    SetColour(platform::kColourNormal);
  }

  ApplyDefaults();
  const Text chosen = DefaultConfigFile();
  std::string named;
  const bool searched = !LastSwitch(args, 'C', named);
  const Text configFile = searched ? chosen : Text(named);
  // Before anything is written: a run as root runs as the netmail folder's owner. The
  // help screen reads no configuration and writes nothing.
  std::string unused;
  if (!LastSwitch(args, 'H', unused) && !LastSwitch(args, '?', unused))
    RunAsNetmailOwner(configFile);
  if (check) {
    std::string logFile;
    static_cast<void>(LastSwitch(args, 'L', logFile));
    platform::Exit(CheckConfiguration(configFile, searched, logFile));
  }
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
