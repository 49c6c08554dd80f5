// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/faxlog.h"

#include <cstdint>
#include <string>

#include "coverpage/coverpage.h"
#include "driver/keptfaxes.h"
#include "mailerhistory/mailerhistory.h"
#include "msgarea/msgarea.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "receivelog/columns.h"
#include "receivelog/reader.h"
#include "run/pagecheck.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/plaintext.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr int kExitNoFaxLog = 2;
constexpr int kExitFaxLogStop = 0;

void Check(const platform::Status& status) {
  if (!status.Ok()) RuntimeError(status);
}

// Flushes to disk what this run wrote for its faxes: the messages' folder entries and
// the mailer's files. The first flush that failed, if any.
platform::Status FlushWrittenFiles() {
  platform::Status failure = platform::Current().SyncDirectory(TheSettings.NetmailPath);
  platform::Status history;
  if (!TheSettings.FdPath.empty() && !FlushMailerHistory(&history))
    failure = platform::FirstFailure(failure, history);
  return failure;
}

// What is left of the log: the faxes not yet handled, once what the run wrote is on the
// disk; else the log stays whole. The failure that kept it whole, if any.
platform::Status LeaveOnlyUnhandled();

// Where the pass stands in the log. However the run ends, short of a crash, the log is
// left holding the faxes not yet handled, built from the original bytes: the header
// lines, the lines whose cover page failed and everything from Left.From on (every
// line before it is dealt with).
struct PassState {
  Text Path;
  Unhandled Left;
  bool Unflushed = false;   // messages or mailer records not yet flushed to disk
  bool LogChecked = false;  // whether the log was found fit to be left behind
};
PassState Pass;

// Run when the pass ends early (a stop, a run-time error, a keyboard break): the fax
// in hand, if any, stays in the log with every fax after it. What ended the run was
// explained already; a failure here, which leaves the log whole, is explained too.
int LeaveUnhandled(int code) {
  DiscardMessageInProgress();
  ExplainFailure(LeaveOnlyUnhandled());
  return TellKeptFaxes(Pass.Path, code);
}

platform::Status LeaveOnlyUnhandled() {
  if (Pass.Unflushed) {
    if (platform::Status flushed = FlushWrittenFiles(); !flushed.Ok()) return flushed;
    Pass.Unflushed = false;
  }
  return KeepOnlyUnhandled(Pass.Path, Pass.Left);
}

// Opens the log and reads its two header lines into entry, or stops the run.
void OpenLog(PlainTextFile& log, FaxLogEntry& entry) {
  const Text& path = TheSettings.FaxInLog;
  if (platform::Status opened = OpenPlainText(log, path); !opened.Ok()) {
    // No log is no news: an idle run says nothing on standard error.
    StopRun("Fax Logfile *NOT* Found", kDownLineSmall, kExitFaxLogStop,
            opened == dos::kFileNotFound ? platform::Status() : opened);
  }
  Text header1;
  Text header2;
  platform::Status read = ReadPlainLine(log, kReceiveLogHeaderLength, header1);
  if (read.Ok()) read = ReadPlainLine(log, kReceiveLogHeaderLength, header2);
  if (!read.Ok()) {
    StopRun(Cat({"ERROR: Could not read: ", path}), kDownLineSmall, kExitFaxLogStop, Marker::Tight,
            read);
  }
  entry.HeaderLine1 = header1;
  entry.HeaderLine2 = header2;
}

// Posts the cover page of a finished fax, and then its history record; or, when asked
// for, the notice of a fax not received whole. False when the message failed: the
// fax's line stays in the log.
bool PostFax(const FaxLogEntry& entry) {
  const Settings& s = TheSettings;
  const bool finished = AsciiUpperCase(entry.Status) == "FINISHED";
  // A fax not received whole is told to the sysop, when the configuration asks.
  if (!finished && (!s.FailedFaxNotice || !IsUnfinishedFax(entry))) return true;
  // A file column that is a path would attach a file outside the inbound folder: the
  // line is told of and left out, as any line the pass cannot use.
  if (!NamesAFile(entry.FileName.view())) {
    platform::Current().ErrorWriteLine(
        "tarnwell: " + std::string(s.FaxInLog.view()) + ": the file name \"" +
        std::string(entry.FileName.view()) +
        "\" is a path, not a file of FAX_INBOUND; its fax is not posted");
    return true;
  }
  StopUnlessPagesCanBePosted();
  // A log that can be neither erased, nor replaced, nor cut in place would keep every
  // fax for the next run to post again: that stop comes before the first page, and the
  // log stays as it is.
  if (!Pass.LogChecked) {
    Pass.LogChecked = true;
    if (const platform::Status can = CanKeepOnlyUnhandled(Pass.Path); !can.Ok()) {
      Pass.Left = Unhandled{Pass.Left.HeaderEnd, {}, Pass.Left.HeaderEnd};
      StopRun(Cat({"ERROR: Could not erase or shorten: ", s.FaxInLog}), kDownLineSmall,
              kExitFaxLogStop, Marker::Tight, can);
    }
  }
  if (!finished) {
    if (!PostFailedFaxNotice(entry)) return false;
    Pass.Unflushed = true;
    return true;
  }
  // A history that cannot be written would stop the run after the page, and each
  // later run would post the page again: that stop comes first.
  if (!s.FdPath.empty()) CheckMailerFiles();
  const bool written =
      s.CoverPageTemplate.empty() ? PostBuiltinCover(entry) : PostTemplateCover(entry);
  if (!written) return false;
  // The history follows the cover page: a fax whose page failed gets its record in
  // the run that posts the page.
  Pass.Unflushed = true;
  if (!s.FdPath.empty()) UpdateMailerHistory(entry);
  return true;
}

}  // namespace

void ProcessFaxLog() {
  const Settings& s = TheSettings;
  if (s.FaxInLog.empty()) {
    StopRun("ERROR: No Fax Log Specified in ConfigFile", kDownLineSmall, kExitNoFaxLog);
  }
  Report(Cat({"Processing Log File: ", s.FaxInLog}));

  LogHold hold;
  HoldLog(hold, s.FaxInLog);
  PlainTextFile log;
  FaxLogEntry entry;
  OpenLog(log, entry);

  Pass = PassState{};
  Pass.Path = s.FaxInLog;
  Pass.Left.HeaderEnd = PlainTextPosition(log);
  Pass.Left.From = Pass.Left.HeaderEnd;
  // A byte 26 that ends the header lines stays out of the header kept: kept, it would
  // end every later reading there.
  if (log.EndMark) Pass.Left.HeaderEnd = Pass.Left.From - 1;
  platform::SetExitHook(LeaveUnhandled);

  bool anyFailed = false;
  for (;;) {
    bool eof = false;
    Check(PlainTextEof(log, eof));
    if (eof) {
      // A byte 26 ends the reading, but what follows it is for the next run: what
      // stays of the log starts after it, and a log with nothing after it is erased.
      if (log.EndMark) Pass.Left.From = PlainTextPosition(log);
      break;
    }
    Text line;
    Check(ReadPlainLine(log, kReceiveLogLineLength, line));
    const ByteRange at{Pass.Left.From, PlainTextPosition(log)};
    // A last line without a line end may be one a receiver is still writing: it is
    // taken only when nothing came after it, else it waits for the next run.
    if (!log.LineEnded && !NothingFollows(Pass.Path, at.End)) break;
    ParseFaxLine(line, entry);
    if (!PostFax(entry)) {
      NoteFailed(Pass.Left, at);
      anyFailed = true;
    }
    Pass.Left.From = at.End;
  }
  Check(ClosePlainText(log));

  // The log is the only record of its faxes: what was handled goes only once what the
  // run wrote is safely on disk; when that is in doubt the log stays whole and the next
  // run posts its faxes again.
  const platform::Status flushed = Pass.Unflushed ? FlushWrittenFiles() : platform::Status();
  if (flushed.Ok()) Pass.Unflushed = false;
  Report(Cat({!flushed.Ok() || anyFailed ? "Keeping: " : "Erasing: ", s.FaxInLog}));
  platform::SetExitHook(nullptr);
  const platform::Status left = flushed.Ok() ? KeepOnlyUnhandled(Pass.Path, Pass.Left) : flushed;
  // The console said what was meant; when the flush, the erase or the rewrite failed,
  // the log stays as it was, and the error stream says why.
  ExplainFailure(left);
  ReleaseLog(hold);  // the next run waiting for the log may begin
  if (!left.Ok() || anyFailed) NoteKeptFaxes(s.FaxInLog);
}

}  // namespace tarnwell
