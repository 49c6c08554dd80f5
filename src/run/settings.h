// SPDX-License-Identifier: GPL-2.0-or-later
// Settings: the process-wide configuration, given its start values by ApplyDefaults,
// changed by the command line and the configuration file, and only read afterwards.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "activitylog/activitylog.h"
#include "msgarea/netaddress.h"
#include "support/shortstring.h"

namespace tarnwell {

inline constexpr std::string_view kProgramName = "TARNWELL";
inline constexpr std::string_view kProgramTitle = "TARNWELL v1.00";
inline constexpr std::string_view kDefaultConfigFile = "TARNWELL.CFG";
inline constexpr std::string_view kVersion = "1.00";
inline constexpr std::string_view kCopyright = "Copyright (c) the TARNWELL developers";

// What --version shows for program: "<program> (TARNWELL) 1.00", then the copyright.
[[nodiscard]] std::array<std::string, 2> VersionLines(std::string_view program);

struct Settings {
  ShortString<128> CoverPageTemplate;  // empty = built-in cover page
  ShortString<128> FaxInbound;         // ends in a separator unless empty
  ShortString<128> FaxInLog;
  ShortString<128> NetmailPath;  // ends in a separator unless empty
  ShortString<128> ConfigFile;
  ShortString<128> FdPath;  // ends in a separator unless empty; empty = no history
  ShortString<40> SysopName;
  ShortString<40> BbsName;
  bool UseMlHistory = false;
  tarnwell::LogStyle LogStyle = tarnwell::LogStyle::FD;
  NetAddress Address;
  bool FailedFaxNotice = false;  // a notice to the sysop for each fax not received whole
};
extern Settings TheSettings;

// Every field empty, zero or false, then ConfigFile "TARNWELL.CFG" and style FD; the
// activity-log state gets an empty LogFile and the program's name and title.
void ApplyDefaults();

}  // namespace tarnwell
