// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/configcheck.h"

#include <vector>

#include "activitylog/activitylog.h"
#include "msgarea/netaddress.h"
#include "platform/doserror.h"
#include "platform/hostpath.h"
#include "platform/platform.h"
#include "run/configlines.h"
#include "run/settings.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

platform::Platform& Host() { return platform::Current(); }

// Where a setting came from, or the configuration file itself when it was never given.
ConfigPlace PlaceOrFile(std::string_view keyword) {
  const ConfigPlace& place = PlaceOf(keyword);
  return place.Line != 0 ? place : ConfigPlace{std::string(TheSettings.ConfigFile.view()), 0};
}

// The system's words for a failure, as " (No such file or directory)"; "" without them.
std::string Cause(const platform::Status& failure) {
  return failure.HasCause() ? " (" + std::string(failure.Cause()) + ")" : "";
}

std::string Shown(std::string_view folder) {
  return folder.empty() ? "the current folder" : std::string(folder);
}

// A folder the program creates files in.
void CheckWritable(std::string_view keyword, std::string_view folder, std::string_view use) {
  const platform::Status code = Host().MayCreateIn(folder);
  if (code == dos::kOk) return;
  const std::string what = std::string(keyword) + " " + Shown(folder);
  NoteConfigFault(
      PlaceOrFile(keyword),
      code == dos::kPathNotFound
          ? what + ": no such folder" + Cause(code) + "; make it, or name the right one"
          : what + " is not writable by this user" + Cause(code) + ", who " + std::string(use));
}

void CheckGiven(std::string_view keyword, bool given, std::string_view without) {
  if (!given)
    NoteConfigFault(PlaceOrFile(keyword),
                    std::string(keyword) + " is not given: " + std::string(without));
}

// The activity log: appended to where it is writable, else created in its folder.
void CheckActivityLog() {
  const std::string_view log = ActivityLog.LogFile.view();
  if (log.empty()) return;
  platform::FileHandle file = platform::kNoFile;
  if (Host().Open(log, platform::kOpenReadWrite, file) == dos::kOk) {
    static_cast<void>(Host().Close(file));
    return;
  }
  CheckWritable("LOG_FILE", DirectoryOf(log), "must write the activity log");
}

void CheckTarnwell() {
  const Settings& s = TheSettings;
  CheckGiven("SYSOP_NAME", !s.SysopName.empty(), "cover pages are addressed to no one");
  CheckGiven("ADDRESS", !s.Address.IsZero() || PlaceOf("ADDRESS").Line != 0,
             "nothing is posted until it gives this system's address");
  CheckGiven("NETMAIL_PATH", !s.NetmailPath.empty(),
             "messages would be posted in the current folder");
  CheckWritable("NETMAIL_PATH", s.NetmailPath, "must post the cover pages there");
  CheckGiven("FAX_INBOUND", !s.FaxInbound.empty(),
             "a cover page's subject would name the fax file without its folder");
  std::uint8_t attributes = 0;
  const platform::Status inbound =
      s.FaxInbound.empty() ? platform::Status() : Host().GetAttributes(s.FaxInbound, attributes);
  if (!s.FaxInbound.empty() &&
      (inbound != dos::kOk || (attributes & platform::kAttrDirectory) == 0)) {
    NoteConfigFault(PlaceOrFile("FAX_INBOUND"), "FAX_INBOUND " + std::string(s.FaxInbound.view()) +
                                                    ": no such folder" + Cause(inbound) +
                                                    "; make it, or name the right one");
  }
  if (!s.FdPath.empty())
    CheckWritable("FD_PATH", s.FdPath, "must write the mailer's history there");
  CheckActivityLog();
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

std::string StyleName(LogStyle style) {
  switch (style) {
    case LogStyle::FD: return "FD";
    case LogStyle::BINK: return "BINK";
    case LogStyle::QUICK: return "QUICK";
    case LogStyle::DBRIDGE: return "DBRIDGE";
  }
  return "?";
}

// "  NETMAIL_PATH        /var/spool/ftn/netmail/  (TARNWELL.CFG:30)"
std::string SettingLine(std::string_view keyword, const std::string& value) {
  std::string line = "  " + std::string(keyword);
  line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
  line += value;
  const ConfigPlace& place = PlaceOf(keyword);
  if (place.Line != 0) line += "  (" + PlaceText(place) + ")";
  return line;
}

std::string OrNone(std::string_view value, std::string_view none) {
  return value.empty() ? "(none: " + std::string(none) + ")" : std::string(value);
}

void WriteSettings(CheckedProgram program, std::string_view runUser, ReportLineWriter write) {
  const Settings& s = TheSettings;
  write(program == CheckedProgram::Tarnwell ? "Settings the run would use:"
                                            : "Settings tarnwell-faxin would use:");
  std::string files;
  for (const std::string& file : TheConfigRecord.Files) files += (files.empty() ? "" : ", ") + file;
  write("  configuration       " + files);
  if (!runUser.empty())
    write("  runs as             " + std::string(runUser) + ", the netmail folder's owner");
  write(SettingLine("FAXIN_LOG", OrNone(s.FaxInLog, "the run stops with exit status 2")));
  write(SettingLine("FAX_INBOUND", OrNone(s.FaxInbound, "the current folder")));
  if (program == CheckedProgram::FaxIn) return;
  write(
      SettingLine("ADDRESS", s.Address.IsZero()
                                 ? "(none: nothing is posted)"
                                 : std::string(FormatNetAddress(s.Address).view()) +
                                       (TheConfigRecord.AddressMalformed ? " (not usable)" : "")));
  write(SettingLine("SYSOP_NAME", OrNone(platform::Cp437ToUtf8(s.SysopName),
                                         "cover pages are addressed to no one")));
  write(
      SettingLine("BBSNAME", OrNone(platform::Cp437ToUtf8(s.BbsName), "@bbsname@ is left empty")));
  write(SettingLine("NETMAIL_PATH", OrNone(s.NetmailPath, "the current folder")));
  write(SettingLine("FD_PATH", OrNone(s.FdPath, "no history is written")));
  write(SettingLine("USE_ML_HISTORY", YesNo(s.UseMlHistory)));
  write(SettingLine("COVERPAGE_TEMPLATE", OrNone(s.CoverPageTemplate, "the built-in cover page")));
  write(SettingLine("LOG_FILE", OrNone(ActivityLog.LogFile, "no activity log")));
  write(SettingLine("LOG_TYPE", StyleName(s.LogStyle)));
  write(SettingLine("FAILED_FAX_NOTICE", YesNo(s.FailedFaxNotice)));
}

std::string Count(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

}  // namespace

void CheckSettings(CheckedProgram program) {
  const Settings& s = TheSettings;
  if (program == CheckedProgram::Tarnwell) {
    CheckGiven("FAXIN_LOG", !s.FaxInLog.empty(), "the run stops with exit status 2");
    if (!s.FaxInLog.empty())
      CheckWritable("FAXIN_LOG", DirectoryOf(s.FaxInLog), "must erase the log once it is posted");
    CheckTarnwell();
    return;
  }
  CheckGiven("FAXIN_LOG", !s.FaxInLog.empty(), "every fax is refused");
  if (!s.FaxInLog.empty())
    CheckWritable("FAXIN_LOG", DirectoryOf(s.FaxInLog), "must append to the log there");
  CheckGiven("FAX_INBOUND", !s.FaxInbound.empty(), "every fax is refused");
  if (!s.FaxInbound.empty())
    CheckWritable("FAX_INBOUND", s.FaxInbound, "must place the faxes there");
}

std::size_t WriteCheckReport(CheckedProgram program, std::string_view runUser,
                             ReportLineWriter write) {
  std::size_t errors = 0;
  for (const ConfigFault& fault : TheConfigRecord.Faults) {
    write(PlaceText(fault.Place) + (fault.Error ? ": error: " : ": warning: ") + fault.Text);
    if (fault.Error) ++errors;
  }
  if (!TheConfigRecord.Faults.empty()) write("");
  WriteSettings(program, runUser, write);
  write("");
  const std::size_t warnings = TheConfigRecord.Faults.size() - errors;
  write(std::string(TheSettings.ConfigFile.view()) + ": " +
        (errors == 0 ? "no errors" : Count(errors, "error")) +
        (warnings == 0 ? "" : ", " + Count(warnings, "warning")));
  return errors;
}

std::string UnreadableConfigText(const ConfigResult& result, bool searched) {
  const std::string at = PlaceText(result.IncludedAt);
  if (result.FailedAt == ConfigStep::Nesting) {
    return at + ": error: INCLUDE nested more than " + std::to_string(kMaxIncludeDepth) +
           " files deep (" + result.File + ")";
  }
  if (result.File.empty() && result.IncludedAt.Line != 0)
    return at + ": error: INCLUDE names no file";
  const bool open = result.FailedAt == ConfigStep::Open;
  std::string text = result.File + ": error: " + (open ? "cannot be opened" : "cannot be read") +
                     Cause(result.Code) + IncludedText(result);
  if (searched && open && result.IncludedAt.Line == 0) {
    text += "; looked for " + ConfigPlacesSearched() + ": name one with -C";
  }
  return text;
}

}  // namespace tarnwell
