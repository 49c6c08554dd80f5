#include "run/config.h"

#include "activitylog/activitylog.h"
#include "run/settings.h"
#include "run/report.h"
#include "msgarea/netaddress.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/sharedfile.h"
#include "support/plaintext.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr std::size_t kConfigLineLength = 255;
constexpr int kExitConfiguration = 1;
// Where the Debian package keeps the system's configuration.
constexpr std::string_view kSystemConfigFile = "/etc/tarnwell/TARNWELL.CFG";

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

}  // namespace

void ApplyConfigurationLine(std::string_view line) {
  const Text keyword = UpperCaseText(NthWord(1, line, kSpaceOnly));
  // The value word is the second word as written; the rest value runs from there to
  // the end of the line, inner and trailing spaces kept. With no second word both are
  // empty.
  const Text value = NthWord(2, line, kSpaceOnly);
  const std::uint8_t restStart = WordStart(2, line, kSpaceOnly);
  const Text rest = restStart == 0 ? Text() : Text(line.substr(restStart - 1));
  Settings& s = TheSettings;

  if (keyword == "COVERPAGE_TEMPLATE") {
    s.CoverPageTemplate = value;
  } else if (keyword == "SYSOP_NAME") {
    s.SysopName = rest;
  } else if (keyword == "BBSNAME") {
    s.BbsName = rest;
  } else if (keyword == "ADDRESS") {
    // Parts the line leaves out keep their current values; a bad number is no error.
    static_cast<void>(ParseNetAddress(rest, s.Address, s.Address));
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
  }
}

Text DefaultConfigFile() {
  if (FileExists(kDefaultConfigFile)) return Text(kDefaultConfigFile);
  const Text programDirectory = WithTrailingBackslash(DirectoryOf(platform::Current().ProgramPath()));
  const Text besideProgram = Cat({programDirectory, kDefaultConfigFile});
  if (!FileExists(besideProgram.view()) && FileExists(kSystemConfigFile)) return Text(kSystemConfigFile);
  return besideProgram;
}

ConfigResult LoadConfiguration(std::string_view path) {
  PlainTextFile file;
  if (path.empty()) return {ConfigStep::Open, dos::kFileNotFound};
  if (platform::Status status = OpenPlainText(file, path); !status.Ok()) return {ConfigStep::Open, status};
  for (;;) {
    bool eof = false;
    if (platform::Status status = PlainTextEof(file, eof); !status.Ok()) return {ConfigStep::LookAhead, status};
    if (eof) break;
    Text line;
    if (platform::Status status = ReadPlainLine(file, kConfigLineLength, line); !status.Ok()) {
      return {ConfigStep::ReadLine, status};
    }
    ApplyConfigurationLine(line);
  }
  if (platform::Status status = ClosePlainText(file); !status.Ok()) return {ConfigStep::Close, status};
  return {};
}

void ReadConfiguration(std::string_view path) {
  Report(Cat({"Reading Config File: ", path}));
  const ConfigResult result = LoadConfiguration(path);
  switch (result.FailedAt) {
    case ConfigStep::Done:
      return;
    case ConfigStep::Open:
      StopRun(Cat({"ERROR: Could not open: ", path}), kDownLineCapital, kExitConfiguration, result.Code);
    case ConfigStep::ReadLine:
      StopRun(Cat({"ERROR: Could not read from: ", path}), kDownLineCapital, kExitConfiguration, result.Code);
    case ConfigStep::LookAhead:
    case ConfigStep::Close:
      RuntimeError(result.Code);
  }
}

}  // namespace tarnwell
