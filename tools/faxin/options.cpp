// SPDX-License-Identifier: GPL-2.0-or-later
#include "options.h"

#include <algorithm>
#include <charconv>

namespace tarnwell::faxin {

const std::string_view kHelp =
    "Usage: tarnwell-faxin [-c CFG] [--from ID] [--bps N] [--seconds N] [--status TEXT] [--run] "
    "FAXFILE\n"
    "       tarnwell-faxin [-c CFG] [--run] --mgetty HANGUP SENDER PAGES PAGEFILE...\n"
    "       tarnwell-faxin [-c CFG] [--run] --hylafax QFILE DEVID COMMID ERRORMSG [CALLID...]\n"
    "       tarnwell-faxin [-c CFG] [--run] --asterisk FAXFILE STATUS PAGES RATE SECONDS "
    "[STATUSTEXT...]\n"
    "       tarnwell-faxin [-c CFG] --check\n"
    "Enters one received fax into TARNWELL's receive log: the fax file is placed in\n"
    "FAX_INBOUND under a new name and its line appended to FAXIN_LOG.\n"
    "\n"
    "  -c CFG         the configuration file (else TARNWELL.CFG here, else beside the program,\n"
    "                 else /etc/tarnwell/TARNWELL.CFG)\n"
    "  --from ID      the sender's station id, in place of the file's\n"
    "  --bps N        the signalling rate, in place of the file's\n"
    "  --seconds N    the receive time in seconds, in place of the file's\n"
    "  --status TEXT  the status, in place of FINISHED or ABORTED\n"
    "  --run          then run tarnwell on the same configuration\n"
    "  --tarnwell PATH  the tarnwell that --run runs, an absolute path (else the one\n"
    "                 beside this program, else one in PATH's absolute folders)\n"
    "  --mgetty       the arguments of mgetty-fax's new-fax program\n"
    "  --hylafax      the arguments of HylaFAX's received-fax command\n"
    "  --asterisk     what Asterisk's dialplan knows after ReceiveFax\n"
    "  --check        check the configuration, show the settings it gives, and exit:\n"
    "                 0 when no error was found, else 1\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 entered, 1 not entered (nothing left behind), 2 bad usage.\n";

bool ParseCount(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

namespace {

// False (with the reason) when the operands do not fit the form of the call.
bool CheckOperands(const Options& options, std::string& problem) {
  const std::size_t count = options.Operands.size();
  switch (options.Kind) {
    case Form::TiffFile:
      if (count != 1) problem = count == 0 ? "no fax file given" : "give one fax file";
      break;
    case Form::Mgetty:
      if (count < 3) problem = "--mgetty needs HANGUP SENDER PAGES PAGEFILE...";
      break;
    case Form::Hylafax:
      if (count < 4) problem = "--hylafax needs QFILE DEVID COMMID ERRORMSG";
      break;
    case Form::Asterisk:
      if (count < 5) {
        problem = "--asterisk needs FAXFILE STATUS PAGES RATE SECONDS";
        break;
      }
      // The figures may be empty (Asterisk gives none for a call that never started a
      // fax session), but when given they are numbers.
      for (std::size_t n = 2; n <= 4; ++n) {
        std::uint32_t figure = 0;
        if (!options.Operands[n].empty() && !ParseCount(options.Operands[n], figure)) {
          static constexpr const char* kNames[] = {"", "", "PAGES", "RATE", "SECONDS"};
          problem = std::string("--asterisk: ") + kNames[n] + " must be a number, not '" +
                    options.Operands[n] + "'";
          break;
        }
      }
      break;
  }
  return problem.empty();
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options& options, bool& help,
                    std::string& problem) {
  help = false;
  std::size_t i = 1;
  auto value = [&](std::string_view option, std::string& into) {
    if (i + 1 >= args.size()) {
      problem = "option '" + std::string(option) + "' needs a value";
      return false;
    }
    into = args[++i];
    return true;
  };
  auto number = [&](std::string_view option, std::optional<std::uint32_t>& into) {
    std::string text;
    if (!value(option, text)) return false;
    std::uint32_t n = 0;
    if (!ParseCount(text, n)) {
      problem = "option '" + std::string(option) + "' needs a number, not '" + text + "'";
      return false;
    }
    into = n;
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string text;
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      help = true;
      options.Version = arg == "--version";
      return true;
    } else if (arg == "--check") {
      options.Check = true;
    } else if (arg == "-c" || arg == "--config") {
      if (!value(arg, options.ConfigFile)) return false;
    } else if (arg == "--from") {
      if (!value(arg, text)) return false;
      options.From = text;
    } else if (arg == "--status") {
      if (!value(arg, text)) return false;
      options.Status = text;
    } else if (arg == "--bps") {
      if (!number(arg, options.Bps)) return false;
    } else if (arg == "--seconds") {
      if (!number(arg, options.Seconds)) return false;
    } else if (arg == "--run") {
      options.Run = true;
    } else if (arg == "--tarnwell") {
      if (!value(arg, options.Tarnwell)) return false;
      if (!options.Tarnwell.starts_with('/')) {
        problem = "--tarnwell needs an absolute path, not '" + options.Tarnwell + "'";
        return false;
      }
    } else if (arg == "--mgetty" || arg == "--hylafax" || arg == "--asterisk") {
      options.Kind = arg == "--mgetty"    ? Form::Mgetty
                     : arg == "--hylafax" ? Form::Hylafax
                                          : Form::Asterisk;
      ++i;
      break;
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.starts_with('-') && arg != "-") {
      problem = "unknown option '" + std::string(arg) + "'";
      return false;
    } else {
      break;
    }
  }
  options.Operands.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())),
                          args.end());
  if (options.Check && !options.Operands.empty()) problem = "--check takes no fax";
  return options.Check ? problem.empty() : CheckOperands(options, problem);
}

}  // namespace tarnwell::faxin
