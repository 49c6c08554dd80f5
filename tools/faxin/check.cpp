// SPDX-License-Identifier: GPL-2.0-or-later
#include "check.h"

#include <iostream>
#include <string_view>

#include "run/config.h"
#include "run/configcheck.h"
#include "run/settings.h"
#include "support/strutil.h"

namespace tarnwell::faxin {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitFaults = 1;

void WriteLine(std::string_view line) { std::cout << line << "\n"; }

}  // namespace

int CheckFaxInConfiguration(const std::string& configFile, bool searched) {
  InitUpperCaseTable();
  ApplyDefaults();
  TheSettings.ConfigFile = configFile;
  const ConfigResult result = LoadConfiguration(configFile);
  if (result.FailedAt != ConfigStep::Done && result.FailedAt != ConfigStep::Close) {
    WriteLine(UnreadableConfigText(result, searched));
    return kExitFaults;
  }
  CheckSettings(CheckedProgram::FaxIn);
  const std::size_t errors = WriteCheckReport(CheckedProgram::FaxIn, "", WriteLine);
  std::cout.flush();
  return errors == 0 ? kExitClean : kExitFaults;
}

}  // namespace tarnwell::faxin
