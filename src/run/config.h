// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file: keyword lines that fill Settings (and LogFile). Read by the
// run, which stops when the file fails it, and by the receivers' hook, which reports
// the failure in its own way. INCLUDE reads another file's lines at its place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "support/shortstring.h"

namespace tarnwell {

// What a keyword takes from its line: the second word, the rest of the line from the
// second word on, or nothing.
enum class ConfigValue : std::uint8_t { Word, Rest, None };

struct ConfigKeyword {
  std::string_view Name;
  ConfigValue Takes;
  std::uint8_t MaxLength;  // the longest value kept whole; 0 when no value is cut
};

// Every keyword, in the order the reader compares them.
inline constexpr std::array<ConfigKeyword, 13> kConfigKeywords = {{
    {"COVERPAGE_TEMPLATE", ConfigValue::Word, 128},
    {"SYSOP_NAME", ConfigValue::Rest, 40},
    {"BBSNAME", ConfigValue::Rest, 40},
    {"ADDRESS", ConfigValue::Rest, 0},
    {"FAXIN_LOG", ConfigValue::Word, 128},
    {"FAX_INBOUND", ConfigValue::Word, 128},
    {"FD_PATH", ConfigValue::Word, 128},
    {"USE_ML_HISTORY", ConfigValue::None, 0},
    {"NETMAIL_PATH", ConfigValue::Word, 128},
    {"LOG_FILE", ConfigValue::Word, 255},
    {"LOG_TYPE", ConfigValue::Word, 0},
    {"FAILED_FAX_NOTICE", ConfigValue::None, 0},
    {"INCLUDE", ConfigValue::Word, 0},
}};

// The index of keyword (upper case) in kConfigKeywords, or kConfigKeywords.size().
[[nodiscard]] std::size_t ConfigKeywordIndex(std::string_view keyword);

// The configuration file read when no /C switch names one: TARNWELL.CFG in the current
// directory, else the file of that name beside the program, else the system's
// /etc/tarnwell/TARNWELL.CFG. When none exists, reading the one beside the program
// reports the missing file.
[[nodiscard]] Text DefaultConfigFile();
// Every place DefaultConfigFile looks, for the report of a configuration found nowhere:
// "TARNWELL.CFG in /home/ftn, /usr/bin/TARNWELL.CFG, /etc/tarnwell/TARNWELL.CFG".
[[nodiscard]] std::string ConfigPlacesSearched();

// Where a line of the configuration stands: the file as named (the path given, or the
// INCLUDE's path joined to its file's folder) and the line, counted from 1.
struct ConfigPlace {
  std::string File;
  std::uint32_t Line = 0;  // 0: not given anywhere
};
// "TARNWELL.CFG:12", or the file alone when there is no line.
[[nodiscard]] std::string PlaceText(const ConfigPlace& place);

// A fault found in a configuration line: what is wrong and how to mend it. Errors make
// a check fail; the others are only worth a look.
struct ConfigFault {
  ConfigPlace Place;
  std::string Text;
  bool Error = true;
  std::string_view Keyword;  // of the line at fault; empty when it has none
};

// What reading the configuration learnt beside the settings themselves, for the
// warnings of the run and for the check.
struct ConfigRecord {
  std::vector<std::string> Files;  // every file read, the one given first
  std::vector<ConfigFault> Faults;
  // Where each keyword of kConfigKeywords took effect last.
  std::array<ConfigPlace, kConfigKeywords.size()> Places;
  // The last ADDRESS line gave no whole address (zone:net/node[.point][@domain]).
  bool AddressMalformed = false;
};
extern ConfigRecord TheConfigRecord;

// Where keyword (as in kConfigKeywords) took effect last; Line 0 when never.
[[nodiscard]] const ConfigPlace& PlaceOf(std::string_view keyword);

// Applies one line of the configuration file: its first word is the keyword (any
// case); lines whose first word is no keyword change nothing. INCLUDE is the reader's
// and does nothing here. Faults of the line are noted at place.
void ApplyConfigurationLine(std::string_view line, const ConfigPlace& place = {});

// The step at which reading the file failed, and its failure.
enum class ConfigStep : std::uint8_t { Done, Open, LookAhead, ReadLine, Close, Nesting };
struct ConfigResult {
  ConfigStep FailedAt = ConfigStep::Done;
  platform::Status Code;
  std::string File;        // the file that failed: the one given or one included
  ConfigPlace IncludedAt;  // the INCLUDE line that named File; Line 0 for the file given
};

// Files included within files at most this deep (the file given is depth 1).
inline constexpr std::uint32_t kMaxIncludeDepth = 8;

// Applies every line of the file at path, and of the files it includes, in order, up
// to the first failure; the lines before it have taken effect. An empty path is a file
// that cannot be opened. Nothing is reported and every file is closed, however the
// read ends. TheConfigRecord is filled anew.
[[nodiscard]] ConfigResult LoadConfiguration(std::string_view path);

// ", named by INCLUDE in TARNWELL.CFG line 40" when result's file was included, else "".
[[nodiscard]] std::string IncludedText(const ConfigResult& result);

// Reads the whole file into Settings and the activity-log state, or stops the run
// with exit code 1 when the file (or one it includes) cannot be opened or a line
// cannot be read. searched: path is the one DefaultConfigFile chose, so a file found
// nowhere is told with every place looked at.
void ReadConfiguration(std::string_view path, bool searched = false);

}  // namespace tarnwell
