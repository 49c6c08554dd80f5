// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/pagecheck.h"

#include <string>

#include "run/config.h"
#include "run/configlines.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/shortstring.h"

namespace tarnwell {
namespace {

constexpr int kExitConfiguration = 1;

std::string InPlace(const ConfigPlace& place) {
  return " in " + place.File + " line " + std::to_string(place.Line);
}

}  // namespace

void StopUnlessPagesCanBePosted() {
  const ConfigPlace& address = PlaceOf("ADDRESS");
  if (TheSettings.Address.IsZero() && !TheConfigRecord.AddressMalformed) {
    StopRun(Cat({"ERROR: No ADDRESS in ", TheSettings.ConfigFile,
                 ": nothing is posted until it gives this system's address"}),
            kDownLineCapital, kExitConfiguration);
  }
  if (TheSettings.Address.IsZero() || TheConfigRecord.AddressMalformed) {
    StopRun(
        Cat({"ERROR: ADDRESS", InPlace(address),
             " is no address: nothing is posted until it reads zone:net/node[.point][@domain]"}),
        kDownLineCapital, kExitConfiguration);
  }
  if (TheSettings.FaxInbound.size() > kMaxInboundLength) {
    StopRun(Cat({"ERROR: FAX_INBOUND", InPlace(PlaceOf("FAX_INBOUND")), " is longer than ",
                 std::to_string(kMaxInboundLength),
                 " characters: nothing is posted until it is shorter"}),
            kDownLineCapital, kExitConfiguration);
  }
}

}  // namespace tarnwell
