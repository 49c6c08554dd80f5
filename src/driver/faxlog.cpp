#include "driver/faxlog.h"

#include <array>
#include <cstdint>
#include <vector>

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
// Logs a waiting run follows when the run before it replaced the log meanwhile.
constexpr int kHoldTries = 100;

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

// Bytes [Start, End) of the log.
struct ByteRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

// Where the pass stands in the log. However the run ends, short of a crash, the log is
// left holding the faxes not yet handled, built from the original bytes: the header
// lines, the lines whose cover page failed and everything from Handled on.
struct PassState {
  Text Path;
  std::int64_t HeaderEnd = 0;
  std::vector<ByteRange> Failed;  // in line order; neighbouring lines merged
  std::int64_t Handled = 0;       // every line before this offset is dealt with
  bool Unflushed = false;         // messages or mailer records not yet flushed to disk
};
PassState Pass;

void NoteFailed(ByteRange line) {
  if (!Pass.Failed.empty() && Pass.Failed.back().End == line.Start) {
    Pass.Failed.back().End = line.End;
  } else {
    Pass.Failed.push_back(line);
  }
}

// Opens the log for its last look: read and write, under the exclusive lock of the
// whole file that writers appending to it take too, and only while the path still
// names the file locked. A log this program may not write is opened read only, without
// the lock: no writer without write access can be appending to it. False when the log
// must be left alone: it cannot be opened, a writer kept the lock through every retry,
// or it was replaced or removed meanwhile.
bool OpenForLastLook(SharedFile& log) {
  if (SharedOpen(log, Pass.Path)) {
    if (SharedLock(log, 0, 0) != dos::kOk) {
      SharedClose(log);
      return false;
    }
  } else if (SharedLastError != dos::kAccessDenied ||
             !SharedOpenMode(log, Pass.Path, platform::kOpenReadOnly)) {
    return false;
  }
  bool same = false;
  if (platform::Current().SameFile(log.Handle, Pass.Path, same) != dos::kOk || !same) {
    SharedClose(log);
    return false;
  }
  return true;
}

// True when the log ends at end, seen under its lock. A last line that runs into the
// end of the file is then whole: a writer that locks the log appends its line in one
// go before it lets the lock go.
bool NothingFollows(std::int64_t end) {
  SharedFile log;
  if (!OpenForLastLook(log)) return false;
  std::int64_t size = 0;
  bool nothing = platform::Current().FileSize(log.Handle, size) == dos::kOk && size == end;
  SharedClose(log);  // releases the lock
  return nothing;
}

// Appends bytes range of from to to.
bool CopyRange(platform::FileHandle from, platform::FileHandle to, ByteRange range) {
  platform::Platform& host = platform::Current();
  if (host.Seek(from, range.Start) != dos::kOk) return false;
  std::array<char, 4096> buffer{};
  std::int64_t left = range.End - range.Start;
  while (left > 0) {
    const auto want = static_cast<std::uint32_t>(
        left < static_cast<std::int64_t>(buffer.size()) ? left : buffer.size());
    std::uint32_t got = 0;
    if (host.Read(from, buffer.data(), want, got) != dos::kOk || got == 0 || got > want) {
      return false;
    }
    std::uint32_t written = 0;
    if (host.Write(to, buffer.data(), got, written) != dos::kOk || written != got) return false;
    left -= got;
  }
  return true;
}

// Writes the kept ranges of log into a new file beside it, flushed to disk, and swaps
// it in for the log in one step, then flushes the folder. On any failure the new file
// is removed and the log is untouched.
void ReplaceLog(platform::FileHandle log, const std::vector<ByteRange>& kept) {
  platform::Platform& host = platform::Current();
  const Text temp = Cat({Pass.Path, ".new"});
  platform::FileHandle out = platform::kNoFile;
  std::uint16_t code = host.CreateNew(temp, out);
  if (code == dos::kFileExists) {
    // Left by a run that ended while it was replacing the log: never swapped in.
    if (host.Delete(temp) != dos::kOk) return;
    code = host.CreateNew(temp, out);
  }
  if (code != dos::kOk) return;
  bool ok = true;
  for (const ByteRange& range : kept) {
    if (ok && range.End > range.Start && !CopyRange(log, out, range)) ok = false;
  }
  if (ok && host.Sync(out) != dos::kOk) ok = false;
  if (host.Close(out) != dos::kOk) ok = false;
  if (ok && host.Replace(temp, Pass.Path) != dos::kOk) ok = false;
  if (!ok) {
    static_cast<void>(host.Delete(temp));
    return;
  }
  static_cast<void>(host.SyncDirectory(DirectoryOf(Pass.Path)));
}

// Leaves in the log only what is still to be handled: the header lines, the lines of
// failed cover pages and every byte from keepFrom on, which holds the lines not yet
// read and those a receiver appended meanwhile. With nothing of that left the log is
// erased. Both happen while the log's lock is held, so no line a locking writer
// appends is lost. Silent, for it also runs when the console or the activity log has
// failed; whenever a step fails the log stays as it is, and the next run posts its
// faxes again.
void KeepOnlyUnhandled(std::int64_t keepFrom) {
  SharedFile log;
  if (!OpenForLastLook(log)) return;
  std::int64_t size = 0;
  if (platform::Current().FileSize(log.Handle, size) == dos::kOk && size >= keepFrom) {
    if (Pass.Failed.empty() && keepFrom == size) {
      static_cast<void>(EraseFile(Pass.Path));
    } else {
      std::vector<ByteRange> kept;
      kept.reserve(Pass.Failed.size() + 2);
      kept.push_back({0, Pass.HeaderEnd});
      kept.insert(kept.end(), Pass.Failed.begin(), Pass.Failed.end());
      kept.push_back({keepFrom, size});
      std::int64_t keptBytes = 0;
      for (const ByteRange& range : kept) keptBytes += range.End - range.Start;
      if (keptBytes < size) ReplaceLog(log.Handle, kept);
    }
  }
  SharedClose(log);  // releases the lock
}

// Waits until no other run is working on the log, then holds it for this run until
// hold is closed: two runs started on one log at the same moment would otherwise both
// post its faxes. A run that waited finds the log as the one before left it: replaced
// by the faxes still to post, or erased. Writers appending to the log are never held
// up by it. A missing log, or a file system without support, leaves nothing held; the
// pass then goes on as it would without.
void HoldLogForThisRun(SharedFile& hold, std::string_view path) {
  for (int tries = 0; tries < kHoldTries; ++tries) {
    if (!SharedOpenMode(hold, path, platform::kOpenReadOnly)) return;
    if (platform::Current().WaitForSoleUse(hold.Handle) != dos::kOk) return;
    bool same = false;
    if (platform::Current().SameFile(hold.Handle, path, same) != dos::kOk || same) return;
    SharedClose(hold);  // replaced or erased while this run waited: hold the log there is now
  }
}

// Run when the pass ends early (a stop, a run-time error, a keyboard break): the fax
// in hand, if any, stays in the log with every fax after it.
void LeaveUnhandled() {
  if (Pass.Unflushed && !FlushWrittenFiles()) return;
  KeepOnlyUnhandled(Pass.Handled);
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

  SharedFile hold;
  HoldLogForThisRun(hold, s.FaxInLog);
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

  Pass = PassState{};
  Pass.Path = s.FaxInLog;
  Pass.HeaderEnd = PlainTextPosition(log);
  Pass.Handled = Pass.HeaderEnd;
  platform::SetExitHook(LeaveUnhandled);

  bool anyFailed = false;
  for (;;) {
    bool eof = false;
    Check(PlainTextEof(log, eof));
    if (eof) break;
    Text line;
    Check(ReadPlainLine(log, kEntryLineLength, line));
    const ByteRange at{Pass.Handled, PlainTextPosition(log)};
    // A last line without a line end may be one a receiver is still writing: it is
    // taken only when nothing came after it, else it waits for the next run.
    if (!log.LineEnded && !NothingFollows(at.End)) break;
    ParseFaxLine(line, entry);
    if (AsciiUpperCase(entry.Status) == "FINISHED") {
      const bool written = s.CoverPageTemplate.empty() ? PostBuiltinCover(entry)
                                                       : PostTemplateCover(entry);
      if (written) {
        // The history follows the cover page: a fax whose page failed gets its record
        // in the run that posts the page.
        Pass.Unflushed = true;
        if (!s.FdPath.empty()) UpdateMailerHistory(entry);
      } else {
        NoteFailed(at);
        anyFailed = true;
      }
    }
    Pass.Handled = at.End;
  }
  Check(ClosePlainText(log));

  // The log is the only record of its faxes: what was handled goes only once what the
  // run wrote is safely on disk; when that is in doubt the log stays whole and the next
  // run posts its faxes again.
  const bool flushed = !Pass.Unflushed || FlushWrittenFiles();
  if (flushed) Pass.Unflushed = false;
  Report(Cat({!flushed || anyFailed ? "Keeping: " : "Erasing: ", s.FaxInLog}));
  platform::SetExitHook(nullptr);
  if (flushed) KeepOnlyUnhandled(Pass.Handled);
  SharedClose(hold);  // the next run waiting for the log may begin
}

}  // namespace tarnwell
