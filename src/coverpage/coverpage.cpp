// SPDX-License-Identifier: GPL-2.0-or-later
#include "coverpage/coverpage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activitylog/activitylog.h"
#include "coverpage/template.h"
#include "coverpage/templatecheck.h"
#include "msgarea/datetime.h"
#include "msgarea/msgarea.h"
#include "msgarea/msgidserial.h"
#include "platform/console.h"
#include "platform/hostpath.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/strutil.h"
#include "support/textreader.h"

namespace tarnwell {
namespace {

constexpr std::string_view kProductKludge = "\x01PID: TARNWELL v1.00";
constexpr std::string_view kFlagsKludge =
    "\x01"
    "FLAGS FAX";
constexpr std::string_view kTitle = "I N C O M I N G   F A X";
constexpr std::string_view kSenderPrefix = "Fax From: ";
constexpr std::uint8_t kCoverWidth = 76;
constexpr std::uint16_t kNetmail = 2;

// The template lines warned of in this run, by number: each is told once.
std::vector<bool> gWarnedLines;

// Warns on standard error of the faults of template line number, as written (raw) and
// as filled in for this fax, unless they were told already.
void WarnOfTemplateLine(std::uint32_t number, std::string_view raw, std::string_view filled) {
  if (number < gWarnedLines.size() && gWarnedLines[number]) return;
  std::vector<std::string> faults = TokenFaults(raw);
  for (std::string& fault : PadFaults(filled)) faults.push_back(std::move(fault));
  if (faults.empty()) return;
  if (gWarnedLines.size() <= number) gWarnedLines.resize(number + 1);
  gWarnedLines[number] = true;
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
  platform::Current().ErrorWriteLine(
      "tarnwell: " + std::string(TheSettings.CoverPageTemplate.view()) + ":" +
      std::to_string(number) + ": warning: " + text);
}

// Announces the message and opens the netmail folder, or stops the run.
MsgAreaHandle OpenNetmailArea() {
  const auto& path = TheSettings.NetmailPath;
  Report(Cat({"Posting Netmail Message in: ", path}));
  MsgAreaHandle area;
  if (!OpenArea(area, Cat({"F", path}))) {
    StopRun(Cat({"Unable to Open Netmail Folder: ", path}), kDownLineSmall, 0);
  }
  return area;
}

// From the program to the sysop, with the fax file's full path as the subject, and from
// this system's own address to the same address.
void PutHeader(MsgArea& area, const FaxLogEntry& entry) {
  area.BeginMessage();
  area.SetToName(TheSettings.SysopName);
  area.SetFromName(kProgramTitle);
  area.SetSubject(Cat({TheSettings.FaxInbound, entry.FileName}));
  area.SetOrigAddr(TheSettings.Address);
  area.SetDestAddr(TheSettings.Address);
}

// The message's date and time are those of this moment, each read afresh.
void PutDateAndAttributes(MsgArea& area, bool attached = true) {
  area.SetDateText(DateText(CurrentDosDateTime()));
  area.SetTimeText(TimeText(CurrentDosDateTime()));
  area.SetLocal(true);
  area.SetFileAttach(attached);  // the subject of a cover page names the attached fax file
  area.SetMailKind(kNetmail);
}

void PutKludges(MsgArea& area, bool fax = true) {
  // A serial no other message of this system has, however many runs post at once.
  if (!TheSettings.Address.IsZero())
    area.PutKludgeLine(UniqueMsgIdLine(TheSettings.Address, TheSettings.NetmailPath));
  area.PutKludgeLine(kProductKludge);
  if (fax) area.PutKludgeLine(kFlagsKludge);
}

// Stores the message and closes the folder; a message that could not be stored is
// reported and the pass goes on, a folder that does not close stops the run.
bool WriteAndClose(MsgAreaHandle& area) {
  const platform::Status stored = area->WriteMessage();
  const bool written = stored.Ok();
  if (!written) {
    ReportError("ERROR: Could not write message", stored);
  }
  if (!CloseArea(area)) {
    const auto& path = TheSettings.NetmailPath;
    StopRun(Cat({"Unable to Close Netmail Folder: ", path}), kDownLineSmall, 0);
  }
  return written;
}

}  // namespace

bool PostBuiltinCover(const FaxLogEntry& entry) {
  MsgAreaHandle area = OpenNetmailArea();
  PutHeader(*area, entry);
  PutKludges(*area);

  area->PutLine("");
  area->PutLine(CenterText(kTitle, kCoverWidth));
  area->PutLine("");
  // The remote identifier keeps its trailing blanks, so they count in the centring.
  area->PutLine(CenterText(Cat({kSenderPrefix, entry.RemoteId}), kCoverWidth));
  area->PutLine("");
  area->PutLine(entry.HeaderLine1);
  area->PutLine(entry.HeaderLine2);
  area->PutLine(entry.EntryLine);

  PutDateAndAttributes(*area);
  return WriteAndClose(area);
}

bool PostTemplateCover(const FaxLogEntry& entry) {
  MsgAreaHandle area = OpenNetmailArea();

  const auto& templateName = TheSettings.CoverPageTemplate;
  std::unique_ptr<TextReader> reader = NewReader();
  if (!OpenReader(*reader, templateName)) {
    // Not StopRun: the folder is closed between the down line and the log's closing line.
    ReportError(Cat({"Could Not Open: ", templateName}), reader->ReaderFile.Failure);
    ConsoleLine(kDownLineSmall);
    static_cast<void>(CloseArea(area));
    DisposeReader(reader);
    LogClosing(TheSettings.LogStyle);
    platform::Exit(0);
  }

  PutHeader(*area, entry);
  PutDateAndAttributes(*area);
  PutKludges(*area);

  Text line = ReadLine(*reader);
  for (std::uint32_t number = 1; LineWasRead(*reader); ++number) {
    if (!line.empty()) {
      // The template's text reaches the message in code page 437, as its readers expect.
      const Text raw(platform::TextToCp437(line));
      line = raw;
      FillTokens(line, entry);
      WarnOfTemplateLine(number, raw, line);
      ApplyPadStatements(line);
      area->PutLine(line);  // also when the statements left nothing
    }
    line = ReadLine(*reader);
  }
  static_cast<void>(CloseReader(*reader));
  DisposeReader(reader);

  return WriteAndClose(area);
}

bool IsUnfinishedFax(const FaxLogEntry& entry) {
  return !entry.FileName.empty() && !TrimTrailingBlanks(entry.Status).empty() &&
         AsciiUpperCase(entry.Status) != "FINISHED";
}

bool PostFailedFaxNotice(const FaxLogEntry& entry) {
  MsgAreaHandle area = OpenNetmailArea();
  area->BeginMessage();
  area->SetToName(TheSettings.SysopName);
  area->SetFromName(kProgramTitle);
  area->SetSubject(Cat({"Fax not received whole: ", entry.FileName}));
  area->SetOrigAddr(TheSettings.Address);
  area->SetDestAddr(TheSettings.Address);
  PutKludges(*area, false);

  area->PutLine("");
  area->PutLine("A fax was not received whole.");
  area->PutLine("");
  area->PutLine(Cat({"   Caller       ", TrimTrailingBlanks(entry.RemoteId)}));
  area->PutLine(
      Cat({"   Pages        ", IntToText(static_cast<std::uint16_t>(entry.Pages)), " received"}));
  area->PutLine(Cat({"   Status       ", entry.Status}));
  area->PutLine(
      Cat({"   Call         ", entry.FaxDate, " ", entry.FaxTime, ", ", entry.TransferTime}));
  area->PutLine(Cat({"   File         ", TheSettings.FaxInbound, entry.FileName}));
  area->PutLine("");
  area->PutLine("What came of the fax stays in that file; remove it once it is seen to.");
  area->PutLine("");
  area->PutLine(entry.HeaderLine1);
  area->PutLine(entry.HeaderLine2);
  area->PutLine(entry.EntryLine);

  PutDateAndAttributes(*area, false);
  return WriteAndClose(area);
}

}  // namespace tarnwell
