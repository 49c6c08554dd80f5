// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/config.h"

#include "activitylog/activitylog.h"
#include "msgarea/netaddress.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/hostpath.h"
#include "platform/platform.h"
#include "run/configlines.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/plaintext.h"
#include "support/sharedfile.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {

ConfigRecord TheConfigRecord;

namespace {

constexpr std::size_t kConfigLineLength = 255;
constexpr int kExitConfiguration = 1;
// Where the Debian package keeps the system's configuration.
constexpr std::string_view kSystemConfigFile = "/etc/tarnwell/TARNWELL.CFG";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool SelectLogStyle(std::string_view name, LogStyle& style) {
  if (name == "FD") {
    style = LogStyle::FD;
  } else if (name == "BINK") {
    style = LogStyle::BINK;
  } else if (name == "QUICK") {
    style = LogStyle::QUICK;
  } else if (name == "DBRIDGE") {
    style = LogStyle::DBRIDGE;
  } else {
    return false;
  }
  return true;
}

// A path that does not depend on the folder it is read from: from the root, or on a
// drive.
bool IsAbsolute(std::string_view path) {
  return !path.empty() &&
         (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// Reads the file at path, its INCLUDEs within it, at depth (the file given is 1).
ConfigResult LoadFile(std::string_view path, std::uint32_t depth, const ConfigPlace& includedAt) {
  const auto failed = [&](ConfigStep step, platform::Status status) {
    return ConfigResult{step, std::move(status), std::string(path), includedAt};
  };
  if (path.empty()) return failed(ConfigStep::Open, dos::kFileNotFound);
  PlainTextFile file;
  if (platform::Status status = OpenPlainText(file, path); !status.Ok())
    return failed(ConfigStep::Open, status);
  TheConfigRecord.Files.emplace_back(path);
  ConfigPlace place{std::string(path), 0};
  ConfigResult closeFailed;
  for (;;) {
    bool eof = false;
    if (platform::Status status = PlainTextEof(file, eof); !status.Ok())
      return failed(ConfigStep::LookAhead, status);
    if (eof) break;
    Text line;
    if (platform::Status status = ReadPlainLine(file, kConfigLineLength, line); !status.Ok()) {
      return failed(ConfigStep::ReadLine, status);
    }
    ++place.Line;
    // An editor's byte-order mark before the first keyword is no part of it.
    if (place.Line == 1 && line.view().starts_with(kByteOrderMark))
      line = line.view().substr(kByteOrderMark.size());
    if (file.LineCut)
      NoteConfigFault(place, "the line is longer than 255 characters: the rest of it is not read");
    if (UpperCaseText(NthWord(1, line, kSpaceOnly)) != "INCLUDE") {
      ApplyConfigurationLine(line, place);
      continue;
    }
    const Text named = NthWord(2, line, kSpaceOnly);
    // A relative path is taken from the folder of the file that names it.
    const Text included =
        IsAbsolute(named) ? named : Cat({WithTrailingBackslash(DirectoryOf(path)), named});
    if (depth >= kMaxIncludeDepth)
      return {ConfigStep::Nesting, 0, std::string(included.view()), place};
    if (named.empty()) return {ConfigStep::Open, dos::kFileNotFound, "", place};
    ConfigResult inner = LoadFile(included, depth + 1, place);
    // A file that closed badly was read all the same; the reading goes on.
    if (inner.FailedAt == ConfigStep::Close) {
      closeFailed = inner;
    } else if (inner.FailedAt != ConfigStep::Done) {
      return inner;
    }
  }
  if (platform::Status status = ClosePlainText(file); !status.Ok())
    return failed(ConfigStep::Close, status);
  return closeFailed;
}

}  // namespace

std::size_t ConfigKeywordIndex(std::string_view keyword) {
  for (std::size_t i = 0; i < kConfigKeywords.size(); ++i) {
    if (kConfigKeywords[i].Name == keyword) return i;
  }
  return kConfigKeywords.size();
}

std::string PlaceText(const ConfigPlace& place) {
  return place.Line == 0 ? place.File : place.File + ":" + std::to_string(place.Line);
}

const ConfigPlace& PlaceOf(std::string_view keyword) {
  static const ConfigPlace kNowhere;
  const std::size_t index = ConfigKeywordIndex(keyword);
  return index < kConfigKeywords.size() ? TheConfigRecord.Places[index] : kNowhere;
}

void ApplyConfigurationLine(std::string_view line, const ConfigPlace& place) {
  const Text keyword = UpperCaseText(NthWord(1, line, kSpaceOnly));
  // The value word is the second word as written; the rest value runs from there to
  // the end of the line, inner and trailing spaces kept. With no second word both are
  // empty.
  const Text value = NthWord(2, line, kSpaceOnly);
  const std::uint8_t restStart = WordStart(2, line, kSpaceOnly);
  const Text rest = restStart == 0 ? Text() : Text(line.substr(restStart - 1));
  Settings& s = TheSettings;
  CheckConfigurationLine(line, place);
  const std::size_t index = ConfigKeywordIndex(keyword);
  // A LOG_FILE line after the first, or after an /L switch, is not where the setting
  // comes from.
  const bool takesEffect =
      keyword != "INCLUDE" && (keyword != "LOG_FILE" || ActivityLog.LogFile.empty());
  if (index < kConfigKeywords.size() && takesEffect) TheConfigRecord.Places[index] = place;

  if (keyword == "COVERPAGE_TEMPLATE") {
    s.CoverPageTemplate = value;
  } else if (keyword == "SYSOP_NAME") {
    // Names reach the message, whose readers expect code page 437.
    s.SysopName = platform::TextToCp437(rest);
  } else if (keyword == "BBSNAME") {
    s.BbsName = platform::TextToCp437(rest);
  } else if (keyword == "ADDRESS") {
    // Parts the line leaves out keep their current values; a bad number is no error.
    // Only an address written whole, as FidoNet writes it, is one to post from.
    static_cast<void>(ParseNetAddress(rest, s.Address, s.Address));
    TheConfigRecord.AddressMalformed = !ParseFullNetAddress(AddressWord(rest), s.Address);
  } else if (keyword == "FAXIN_LOG") {
    s.FaxInLog = value;
  } else if (keyword == "FAX_INBOUND") {
    s.FaxInbound = WithTrailingBackslash(value);
  } else if (keyword == "FD_PATH") {
    s.FdPath = WithTrailingBackslash(value);
  } else if (keyword == "USE_ML_HISTORY") {
    s.UseMlHistory = true;
  } else if (keyword == "NETMAIL_PATH") {
    s.NetmailPath = WithTrailingBackslash(value);
  } else if (keyword == "LOG_FILE") {
    // The first LOG_FILE line counts, and an /L switch counts over all of them.
    if (ActivityLog.LogFile.empty()) ActivityLog.LogFile = value;
  } else if (keyword == "LOG_TYPE") {
    static_cast<void>(SelectLogStyle(UpperCaseText(value), s.LogStyle));
  } else if (keyword == "FAILED_FAX_NOTICE") {
    s.FailedFaxNotice = true;
  }
}

Text DefaultConfigFile() {
  if (FileExists(kDefaultConfigFile)) return Text(kDefaultConfigFile);
  const Text programDirectory =
      WithTrailingBackslash(DirectoryOf(platform::Current().ProgramPath()));
  const Text besideProgram = Cat({programDirectory, kDefaultConfigFile});
  if (!FileExists(besideProgram.view()) && FileExists(kSystemConfigFile))
    return Text(kSystemConfigFile);
  return besideProgram;
}

std::string ConfigPlacesSearched() {
  const Text programDirectory =
      WithTrailingBackslash(DirectoryOf(platform::Current().ProgramPath()));
  return std::string(kDefaultConfigFile) + " in the current folder, " +
         std::string(Cat({programDirectory, kDefaultConfigFile}).view()) + " and " +
         std::string(kSystemConfigFile);
}

ConfigResult LoadConfiguration(std::string_view path) {
  TheConfigRecord = ConfigRecord{};
  return LoadFile(path, 1, {});
}

std::string IncludedText(const ConfigResult& result) {
  if (result.IncludedAt.Line == 0) return "";
  return ", named by INCLUDE in " + result.IncludedAt.File + " line " +
         std::to_string(result.IncludedAt.Line);
}

void ReadConfiguration(std::string_view path, bool searched) {
  Report(Cat({"Reading Config File: ", path}));
  const ConfigResult result = LoadConfiguration(path);
  const std::string where = IncludedText(result);
  switch (result.FailedAt) {
    case ConfigStep::Done: return;
    case ConfigStep::Open:
      if (searched && where.empty() && result.Code == dos::kFileNotFound) {
        // Found nowhere: every place looked at, and how to name another, in place of
        // the missing file's cause.
        platform::Current().ErrorWriteLine("tarnwell: no configuration file: looked for " +
                                           ConfigPlacesSearched() + "; name one with -C<cfgname>");
        StopRun(Cat({"ERROR: Could not open: ", result.File, where}), kDownLineCapital,
                kExitConfiguration);
      }
      if (result.File.empty() && !where.empty()) {
        StopRun(Cat({"ERROR: INCLUDE names no file", where}), kDownLineCapital, kExitConfiguration);
      }
      StopRun(Cat({"ERROR: Could not open: ", result.File, where}), kDownLineCapital,
              kExitConfiguration, result.Code);
    case ConfigStep::ReadLine:
      StopRun(Cat({"ERROR: Could not read from: ", result.File, where}), kDownLineCapital,
              kExitConfiguration, result.Code);
    case ConfigStep::Nesting:
      StopRun(Cat({"ERROR: INCLUDE nested more than ", std::to_string(kMaxIncludeDepth),
                   " files deep: ", result.File, where}),
              kDownLineCapital, kExitConfiguration);
    case ConfigStep::LookAhead:
    case ConfigStep::Close: RuntimeError(result.Code);
  }
}

}  // namespace tarnwell
