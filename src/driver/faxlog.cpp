#include "driver/faxlog.h"

#include "coverpage/coverpage.h"
#include "run/settings.h"
#include "run/report.h"
#include "mailerhistory/mailerhistory.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/plaintext.h"
#include "support/sharedfile.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr std::size_t kHeaderLineLength = 80;
constexpr std::size_t kEntryLineLength = 255;
constexpr int kExitNoFaxLog = 2;
constexpr int kExitFaxLogStop = 0;

// Columns first..last (1-based, inclusive) of line; the part of them that exists.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
  if (first > line.size()) return {};
  if (last > line.size()) last = line.size();
  return line.substr(first - 1, last - first + 1);
}

void Check(std::uint16_t code) {
  if (code != dos::kOk) RuntimeError(code);
}

// Flushes to disk what this run wrote for its faxes: the messages' folder entries and
// the mailer's files. False when any flush failed.
bool FlushWrittenFiles() {
  bool flushed = platform::Current().SyncDirectory(TheSettings.NetmailPath) == dos::kOk;
  if (!TheSettings.FdPath.empty() && !FlushMailerHistory()) flushed = false;
  return flushed;
}

}  // namespace

void ParseFaxLine(std::string_view line, FaxLogEntry& entry) {
  entry.EntryLine = line;
  const std::string_view text = entry.EntryLine.view();
  // A line too short to reach the density column keeps the previous line's flag.
  if (text.size() > 32) entry.Density = text[31];
  entry.Status = Columns(text, 72, text.size());
  entry.FileName = StripBoth(Columns(text, 33, 44), ' ');
  entry.FaxDate = Columns(text, 1, 5);
  entry.FaxTime = Columns(text, 7, 11);
  entry.TransferTime = Columns(text, 13, 17);
  entry.RemoteId = Columns(text, 46, 65);
  // A column that does not convert leaves the position of the offending character in
  // the field; the cover pages show whatever the field holds.
  static_cast<void>(TextToInt16(Columns(text, 27, 31), entry.BaudRate));
  static_cast<void>(TextToInt16(Columns(text, 67, 69), entry.Pages));
  static_cast<void>(TextToInt32(Columns(text, 19, 25), entry.FileSize));
}

void ProcessFaxLog() {
  const Settings& s = TheSettings;
  if (s.FaxInLog.empty()) {
    StopRun("\xFE ERROR: No Fax Log Specified in ConfigFile",
            "ERROR: No Fax Log Specified in ConfigFile", kDownLineSmall, kExitNoFaxLog);
  }
  Report(Cat({"Processing Log File: ", s.FaxInLog}));

  PlainTextFile log;
  if (OpenPlainText(log, s.FaxInLog) != dos::kOk) {
    StopRun("\xFE Fax Logfile *NOT* Found", "Fax Logfile *NOT* Found", kDownLineSmall,
            kExitFaxLogStop);
  }
  FaxLogEntry entry;
  Text header1;
  Text header2;
  if (ReadPlainLine(log, kHeaderLineLength, header1) != dos::kOk ||
      ReadPlainLine(log, kHeaderLineLength, header2) != dos::kOk) {
    StopRun(Cat({"\xFE" "ERROR: Could not read: ", s.FaxInLog}),
            Cat({"ERROR: Could not read: ", s.FaxInLog}), kDownLineSmall, kExitFaxLogStop);
  }
  entry.HeaderLine1 = header1;
  entry.HeaderLine2 = header2;

  bool anyPosted = false;
  bool allWritten = true;
  for (;;) {
    bool eof = false;
    Check(PlainTextEof(log, eof));
    if (eof) break;
    Text line;
    Check(ReadPlainLine(log, kEntryLineLength, line));
    ParseFaxLine(line, entry);
    if (AsciiUpperCase(entry.Status) != "FINISHED") continue;

    const bool written = s.CoverPageTemplate.empty() ? PostBuiltinCover(entry)
                                                     : PostTemplateCover(entry);
    if (!written) allWritten = false;
    anyPosted = true;
    if (!s.FdPath.empty()) UpdateMailerHistory(entry);
  }
  Check(ClosePlainText(log));

  // The log is the only record of its faxes: it goes only once every message was
  // written and what the run wrote is safely on disk. Otherwise the next run posts
  // its faxes again.
  if (allWritten && anyPosted && !FlushWrittenFiles()) allWritten = false;
  if (!allWritten) {
    Report(Cat({"Keeping: ", s.FaxInLog}));
    return;
  }
  Report(Cat({"Erasing: ", s.FaxInLog}));
  static_cast<void>(EraseFile(s.FaxInLog));
}

}  // namespace tarnwell
