// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/commandline.h"

#include "activitylog/activitylog.h"
#include "driver/keptfaxes.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {

void ShowHelp() {
  ConsoleLine("");
  ConsoleLine("Command Line Options");
  ConsoleLine("====================");
  ConsoleLine("");
  ConsoleLine(" /?           - This Help Screen");
  ConsoleLine(" /C<cfgname>  - of the Config file to use");
  ConsoleLine(" /L<logname>  - Name of the log file to use");
  ConsoleLine("");
  platform::Exit(0);
}

namespace {

constexpr std::string_view kKeptExit = "--kept-exit=";
constexpr std::string_view kCheck = "--check";

constexpr std::string_view kGnuHelp[] = {
    "Usage: tarnwell [/C<cfgname>] [/L<logname>] [--kept-exit=N]",
    "       tarnwell --check [/C<cfgname>] [/L<logname>]",
    "Posts a netmail cover page for every finished fax in the fax receive log, enters",
    "it in the mailer's history, then erases the log.",
    "",
    "  /C<cfgname>    the configuration file (else TARNWELL.CFG here, else beside the",
    "                 program, else /etc/tarnwell/TARNWELL.CFG)",
    "  /L<logname>    the activity log, in place of LOG_FILE",
    "  /? or /H       the help screen of the switches",
    "  --kept-exit=N  end with exit status N in place of 0 when faxes are kept in the",
    "                 receive log for a later run",
    "  --check        check the configuration and the template, show the settings a",
    "                 run would use, and exit: 0 when no error was found, else 1",
    "  --help         show this help and exit",
    "  --version      show the version and exit",
    "",
    "The switches may start with - as well (-C, -L). The manual: man tarnwell.",
};

// --kept-exit=N, N from 0 to 255, and --check (the run reads it itself); false for
// anything else.
bool ApplyLongOption(std::string_view argument) {
  if (argument == kCheck) return true;
  if (!argument.starts_with(kKeptExit)) return false;
  const std::string_view digits = argument.substr(kKeptExit.size());
  int code = 0;
  if (digits.empty() || digits.size() > 3) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    code = code * 10 + (c - '0');
  }
  if (code > 255) return false;
  SetKeptExitCode(code);
  return true;
}

}  // namespace

bool LastSwitch(const std::vector<std::string>& args, char letter, std::string& value) {
  bool named = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const Text argument(args[i]);
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) continue;
    if (UpperCaseChar(argument[1]) != letter) continue;
    value = std::string(ShortString<128>(argument.view().substr(2)).view());
    named = true;
  }
  return named;
}

void ShowHelpOrVersion(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--version") {
      for (std::string_view line : VersionLines("tarnwell")) ConsoleLine(line);
      platform::Exit(0);
    }
    if (args[i] != "--help") continue;
    for (std::string_view line : kGnuHelp) ConsoleLine(line);
    platform::Exit(0);
  }
}

bool CheckAsked(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kCheck) return true;
  }
  return false;
}

void ParseCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const Text argument(args[i]);
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) continue;
    if (argument.view().starts_with("--") && ApplyLongOption(argument)) continue;
    // A switch character alone has no letter and is reported like an unknown one.
    const char letter = argument.size() > 1 ? UpperCaseChar(argument[1]) : '\0';
    const std::string_view value = argument.view().substr(argument.size() > 1 ? 2 : 1);
    switch (letter) {
      case 'C': TheSettings.ConfigFile = value; break;
      case 'L':
        // The log name of a switch holds at most 128 characters, like every path.
        ActivityLog.LogFile = ShortString<128>(value);
        break;
      case 'H':
      case '?': ShowHelp();
      default:
        // The configuration is not read yet, so this line is in the start style (FD)
        // and reaches a file only when an /L switch stood earlier.
        Report(Cat({"Invalid cmd line param: ", argument}));
        break;
    }
  }
}

}  // namespace tarnwell
