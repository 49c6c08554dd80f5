#include "coverpage/coverpage.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "activitylog/activitylog.h"
#include "coverpage/template.h"
#include "run/settings.h"
#include "run/report.h"
#include "msgarea/datetime.h"
#include "msgarea/msgarea.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "support/strutil.h"
#include "support/textreader.h"

namespace tarnwell {
namespace {

constexpr std::string_view kProductKludge = "\x01PID: TARNWELL v1.00";
constexpr std::string_view kFlagsKludge = "\x01" "FLAGS FAX";
constexpr std::string_view kTitle = "I N C O M I N G   F A X";
constexpr std::string_view kSenderPrefix = "Fax From: ";
constexpr std::uint8_t kCoverWidth = 76;
constexpr std::uint16_t kNetmail = 2;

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
void PutDateAndAttributes(MsgArea& area) {
  area.SetDateText(DateText(CurrentDosDateTime()));
  area.SetTimeText(TimeText(CurrentDosDateTime()));
  area.SetLocal(true);
  area.SetFileAttach(true);  // the subject names the attached fax file
  area.SetMailKind(kNetmail);
}

void PutKludges(MsgArea& area) {
  if (!TheSettings.Address.IsZero()) area.PutKludgeLine(MsgIdLine(TheSettings.Address));
  area.PutKludgeLine(kProductKludge);
  area.PutKludgeLine(kFlagsKludge);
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
  while (LineWasRead(*reader)) {
    if (!line.empty()) {
      FillTokens(line, entry);
      ApplyPadStatements(line);
      area->PutLine(line);  // also when the statements left nothing
    }
    line = ReadLine(*reader);
  }
  static_cast<void>(CloseReader(*reader));
  DisposeReader(reader);

  return WriteAndClose(area);
}

}  // namespace tarnwell
