// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-faxin's command line: its forms, its options and their checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::faxin {

// What --help prints.
extern const std::string_view kHelp;

enum class Form { TiffFile, Mgetty, Hylafax, Asterisk };

struct Options {
  std::string ConfigFile;
  std::optional<std::string> From;
  std::optional<std::uint32_t> Bps;
  std::optional<std::uint32_t> Seconds;
  std::optional<std::string> Status;
  bool Run = false;
  bool Check = false;                 // --check: the configuration only
  bool Version = false;               // --version
  std::string Tarnwell = "tarnwell";  // a name, or an absolute path
  Form Kind = Form::TiffFile;
  std::vector<std::string> Operands;
};

// A decimal number of digits only, that fits value.
[[nodiscard]] bool ParseCount(std::string_view text, std::uint32_t& value);

// Options first; --mgetty, --hylafax or the first operand end them. false (with the
// reason) on bad usage; help is true when --help or --version was asked for.
[[nodiscard]] bool ParseArguments(const std::vector<std::string>& args, Options& options,
                                  bool& help, std::string& problem);

}  // namespace tarnwell::faxin
