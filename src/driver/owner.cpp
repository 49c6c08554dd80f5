// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/owner.h"

#include <cstdint>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "run/config.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/shortstring.h"

namespace tarnwell {
namespace {

constexpr int kExitConfiguration = 1;
std::string gRunUser;

}  // namespace

void RunAsNetmailOwner(std::string_view configFile) {
  const Text chosen(configFile);
  const bool loaded = LoadConfiguration(chosen).FailedAt == ConfigStep::Done;
  const Text netmail = TheSettings.NetmailPath;
  const ConfigPlace place = PlaceOf("NETMAIL_PATH");
  ApplyDefaults();
  TheSettings.ConfigFile = chosen;
  if (!loaded) return;
  const platform::Status code = platform::Current().RunAsOwnerOf(netmail, gRunUser);
  if (code == dos::kOk) return;
  // Nothing is written as root: the run stops before its first write.
  const std::string where = place.Line == 0 ? ""
                                            : " (NETMAIL_PATH in " + place.File + " line " +
                                                  std::to_string(place.Line) + ")";
  StopRun(Cat({"ERROR: Could not run as the owner of the netmail folder ",
               netmail.empty() ? std::string_view(".") : netmail.view(), where,
               ", as a run as root must"}),
          kDownLineCapital, kExitConfiguration, code);
}

const std::string& RunUser() { return gRunUser; }

}  // namespace tarnwell
