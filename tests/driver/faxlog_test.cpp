// SPDX-License-Identifier: GPL-2.0-or-later
// The pass over the receive log, driven in-process: its stops, and what it leaves in
// the log: nothing, or the faxes still to be posted and the lines that arrived meanwhile.
#include "driver/faxlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "activitylog/activitylog.h"
#include "driver_helpers.h"
#include "platform/doserror.h"
#include "run/settings.h"
#include "testlib/lock_holder.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::FaxLine;
using testing::FaxLineFields;
using testing::kFaxHeader1;
using testing::kFaxHeader2;
using testing::LockHolder;
using testing::Op;
using testing::PathExists;
using testing::ProcessExit;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

struct FaxLogSetup {
  ScratchDir dir;
  std::string log = dir / "FAXIN.LOG";

  explicit FaxLogSetup(const std::string& text) {
    ApplyDefaults();
    std::filesystem::create_directory(dir / "netmail");
    TheSettings.FaxInLog = log;
    TheSettings.NetmailPath = dir / "netmail/";
    TheSettings.FaxInbound = "/var/spool/fax/";
    TheSettings.Address = NetAddress{1, 105, 42, 0};  // a page needs one to post from
    WriteFileBytes(log, text);
  }
};

std::string OneFinishedFax() {
  return kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n" + FaxLine(FaxLineFields{}) + "\r\n";
}

int RunPass() {
  try {
    ProcessFaxLog();
  } catch (const ProcessExit& exit) {
    return exit.Code;
  }
  return -1;  // returned normally
}

TEST(ProcessFaxLog, UnreadableHeaderStopsWithExitCode0) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  host.FailAt(Op::Read, 1, 30);
  EXPECT_EQ(RunPass(), 0);
  const std::vector<std::string> expected = {
      "\xFE Processing Log File: " + setup.log,
      "<c12>",
      "\xFE"
      "ERROR: Could not read: " +
          setup.log,
      "<c7>",
      "\xFE TARNWELL v1.00 down.",
  };
  EXPECT_EQ(host.Events, expected);
  EXPECT_TRUE(PathExists(setup.log));
}

TEST(ProcessFaxLog, UnreadableFaxLineIsARuntimeError) {
  TestPlatform host;
  std::string text = kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n";
  FaxLineFields unfinished;
  unfinished.Status = "FAILED";
  while (text.size() < 6000) text += FaxLine(unfinished) + "\r\n";
  FaxLogSetup setup(text);
  host.FailAt(Op::Read, 2, 30);
  EXPECT_EQ(RunPass(), 30);
  EXPECT_EQ(host.ErrorLines, std::vector<std::string>{"Runtime error 30"});
  EXPECT_TRUE(PathExists(setup.log));
}

TEST(ProcessFaxLog, FlushesTheNetmailFolderBeforeErasing) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  std::vector<Op> order;
  host.BeforeCall = [&](Op op) -> std::uint16_t {
    if (op == Op::SyncDirectory || op == Op::Delete) order.push_back(op);
    return 0;
  };
  EXPECT_EQ(RunPass(), -1);
  EXPECT_FALSE(PathExists(setup.log));
  // The netmail folder, the erase, then the log's folder, so that the erase is on the
  // disk before the run ends.
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[order.size() - 3], Op::SyncDirectory);
  EXPECT_EQ(order[order.size() - 2], Op::Delete);
  EXPECT_EQ(order.back(), Op::SyncDirectory);
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Erasing: " + setup.log);
}

// A flush that fails leaves the messages' safety in doubt, so the log stays for the
// next run; the run still ends as a normal one.
TEST(ProcessFaxLog, FailedFlushKeepsTheLog) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  host.FailAt(Op::SyncDirectory, 1, 29, true);
  EXPECT_EQ(RunPass(), -1);
  EXPECT_TRUE(PathExists(setup.log));
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Keeping: " + setup.log);
  for (const std::string& line : host.ConsoleLines)
    EXPECT_EQ(line.find("Erasing"), std::string::npos);
}

// A log without finished faxes wrote nothing that needs flushing: the one folder flushed
// is the log's, after its erase (the netmail folder does not even exist).
TEST(ProcessFaxLog, LogWithoutFinishedFaxesIsErasedWithoutFlushing) {
  TestPlatform host;
  FaxLineFields failed;
  failed.Status = "FAILED";
  FaxLogSetup setup(kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n" + FaxLine(failed) + "\r\n");
  TheSettings.NetmailPath = setup.dir / "no such folder/";
  EXPECT_EQ(RunPass(), -1);
  EXPECT_EQ(host.Calls(Op::SyncDirectory), 1);
  EXPECT_FALSE(PathExists(setup.log));
}

// Needs the real cover pages: a message whose temporary file cannot be flushed is not
// written, and its fax must come round again.
TEST(ProcessFaxLog, FailedCoverPageKeepsTheLog) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  host.FailAt(Op::Sync, 1, 29, true);
  EXPECT_EQ(RunPass(), -1);
  EXPECT_TRUE(PathExists(setup.log));
  EXPECT_EQ(testing::ListDir(setup.dir / "netmail"), std::vector<std::string>{});
  ASSERT_GE(host.ConsoleLines.size(), 2u);
  EXPECT_EQ(host.ConsoleLines[host.ConsoleLines.size() - 2], "\xFE ERROR: Could not write message");
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Keeping: " + setup.log);
}

// A log of n finished faxes FAX0001.FAX ... with their lines kept for comparisons.
struct NumberedLog {
  std::string header = kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n";
  std::vector<std::string> lines;  // with their line ends

  explicit NumberedLog(int n) {
    for (int i = 1; i <= n; ++i) {
      FaxLineFields fields;
      fields.FileName = "FAX000" + std::to_string(i) + ".FAX";
      lines.push_back(FaxLine(fields) + "\r\n");
    }
  }
  std::string Text() const { return Kept({1, 2, 3, 4, 5, 6, 7, 8, 9}); }
  // The header and the lines of the faxes numbered (1-based).
  std::string Kept(const std::vector<int>& faxes) const {
    std::string text = header;
    for (int i : faxes) {
      if (i <= static_cast<int>(lines.size())) text += lines[i - 1];
    }
    return text;
  }
};

int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

int Postings(const TestPlatform& host) {
  return CountStartingWith(host.ConsoleLines, "\xFE Posting Netmail Message in: ");
}

void Append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The cover pages of faxes 2 and 3 cannot be written: the log keeps those two lines,
// and only the faxes whose page was posted get a history record.
TEST(ProcessFaxLog, FailedCoverPagesLeaveOnlyTheirLinesAndGetNoHistory) {
  TestPlatform host;
  NumberedLog faxes(4);
  FaxLogSetup setup(faxes.Text());
  std::filesystem::create_directory(setup.dir / "fd");
  TheSettings.FdPath = setup.dir / "fd/";
  host.BeforeCall = [&](Op op) -> std::uint16_t {
    const int posting = Postings(host);
    // A message's flush comes before any mailer file is touched for its fax.
    return op == Op::Sync && (posting == 2 || posting == 3) ? 29 : 0;
  };
  EXPECT_EQ(RunPass(), -1);
  EXPECT_EQ(ReadFileBytes(setup.log), faxes.Kept({2, 3}));
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Keeping: " + setup.log);
  EXPECT_EQ(testing::ListDir(setup.dir / "netmail").size(), 2u);
  EXPECT_EQ(ReadFileBytes(setup.dir / "fd/INBOUND.HIS").size(), 3u * 102) << "start + 2 records";
  EXPECT_EQ(testing::ListDir(setup.dir.Path()),
            (std::vector<std::string>{"FAXIN.LOG", "fd", "netmail"}));
}

// However the pass ends early, the log keeps the faxes not yet handled: the one in hand
// and those after it, and before them any whose cover page failed (fax 1 here).
TEST(ProcessFaxLog, EarlyStopLeavesOnlyTheFaxesNotYetHandled) {
  struct Case {
    const char* what;
    int exitCode;
    std::vector<int> kept;
    // Returns the fault for a call once fax 3's page is under way; fired counts the
    // faults returned.
    std::function<std::uint16_t(TestPlatform&, Op, int& fired)> fault;
  } cases[] = {
      // Noticed at the next console line, fax 4's.
      {"keyboard break",
       255,
       {1, 4},
       [](TestPlatform& host, Op, int&) -> std::uint16_t {
         host.Break = true;
         return 0;
       }},
      // The last-call file (created for fax 2) cannot be opened for fax 3: neither at the
      // first try nor at the one made after finding it there.
      {"history writer stop",
       1,
       {1, 3, 4},
       [](TestPlatform& host, Op op, int& fired) -> std::uint16_t {
         if (fired == 2 || op != Op::Open || host.Calls(Op::Rename) < 2) return 0;
         ++fired;
         return 2;
       }},
      // The activity-log line of fax 3's posting cannot be written.
      {"activity log full",
       101,
       {1, 3, 4},
       [](TestPlatform&, Op op, int& fired) -> std::uint16_t {
         if (fired > 0 || op != Op::Write) return 0;
         ++fired;
         return 101;
       }},
  };
  for (const Case& c : cases) {
    TestPlatform host;
    NumberedLog faxes(4);
    FaxLogSetup setup(faxes.Text());
    std::filesystem::create_directory(setup.dir / "fd");
    TheSettings.FdPath = setup.dir / "fd/";
    ActivityLog.LogFile = setup.dir / "act.log";
    int fired = 0;
    host.BeforeCall = [&](Op op) -> std::uint16_t {
      const int posting = Postings(host);
      if (posting == 1 && op == Op::Sync) return 29;  // fax 1's page fails
      return posting == 3 ? c.fault(host, op, fired) : 0;
    };
    EXPECT_EQ(RunPass(), c.exitCode) << c.what;
    EXPECT_EQ(ReadFileBytes(setup.log), faxes.Kept(c.kept)) << c.what;
    ActivityLog.LogFile.Clear();
  }
}

// Files below folder that this process has open.
std::vector<std::string> OpenFilesBelow(const std::string& folder) {
  std::vector<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder + "/", 0) == 0) open.push_back(target);
  }
  return open;
}

// A pass that ends early leaves nothing of its files open in the process, the hold on
// the log least of all: a second pass in the same process then runs to its end.
TEST(ProcessFaxLog, AnEarlyEndLeavesNothingOpenForTheNextPass) {
  FaxLineFields unfinished;
  unfinished.Status = "FAILED";
  struct Case {
    const char* what;
    int exitCode;
    FaxLineFields fax;
    std::function<void(TestPlatform&, const FaxLogSetup&)> arrange;
  } cases[] = {
      // The second block of the log cannot be read: a run-time error with the log and
      // its hold open.
      {"unreadable fax line", 30, unfinished,
       [](TestPlatform& host, const FaxLogSetup&) { host.FailAt(Op::Read, 2, 30); }},
      // A last-call record too short stops the run with the record open and locked.
      {"history writer stop", 1, FaxLineFields{},
       [](TestPlatform&, const FaxLogSetup& setup) {
         std::filesystem::create_directory(setup.dir / "fd");
         WriteFileBytes(setup.dir / "fd/LASTCALL.FD", std::string(100, '\0'));
         TheSettings.FdPath = setup.dir / "fd/";
       }},
  };
  for (const Case& c : cases) {
    std::string text = kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n";
    while (text.size() < 6000) text += FaxLine(c.fax) + "\r\n";
    FaxLogSetup setup(text);
    {
      TestPlatform host;
      c.arrange(host, setup);
      EXPECT_EQ(RunPass(), c.exitCode) << c.what;
    }
    EXPECT_EQ(OpenFilesBelow(setup.dir.Path()), std::vector<std::string>{}) << c.what;
    TestPlatform host;
    TheSettings.FdPath.Clear();
    EXPECT_EQ(RunPass(), -1) << c.what;
  }
}

// A receiver appends a line while the pass runs, finishing just before the pass's last
// look: the line stays in the log for the next run, whatever became of the rest.
TEST(ProcessFaxLog, LineAppendedDuringThePassStaysInTheLog) {
  struct Case {
    const char* what;
    bool failSecond;
    std::vector<int> kept;
    std::string report;
  } cases[] = {
      {"every page posted", false, {}, "Erasing: "},
      {"second page failed", true, {2}, "Keeping: "},
  };
  for (const Case& c : cases) {
    TestPlatform host;
    NumberedLog faxes(3);
    FaxLogSetup setup(faxes.Text());
    FaxLineFields late;
    late.FileName = "LATE.FAX";
    const std::string appended = FaxLine(late) + "\r\n";
    int logLocks = 0;
    host.BeforeCall = [&](Op op) -> std::uint16_t {
      if (op == Op::Lock && host.CallPath == setup.log && ++logLocks == 1)
        Append(setup.log, appended);
      return c.failSecond && op == Op::Sync && Postings(host) == 2 ? 29 : 0;
    };
    EXPECT_EQ(RunPass(), -1) << c.what;
    EXPECT_EQ(ReadFileBytes(setup.log), faxes.Kept(c.kept) + appended) << c.what;
    EXPECT_EQ(host.ConsoleLines.back(), "\xFE " + c.report + setup.log) << c.what;
  }
}

// A last line without a line end is taken when nothing follows it under the lock; when
// more came (the rest of a line being written), it waits whole for the next run.
TEST(ProcessFaxLog, LastLineWithoutLineEnd) {
  for (const bool moreCame : {false, true}) {
    TestPlatform host;
    NumberedLog faxes(2);
    std::string partial = faxes.lines[1].substr(0, faxes.lines[1].size() - 2);
    FaxLogSetup setup(faxes.Kept({1}) + partial);
    int logLocks = 0;
    host.BeforeCall = [&](Op op) -> std::uint16_t {
      if (moreCame && op == Op::Lock && host.CallPath == setup.log && ++logLocks == 1) {
        Append(setup.log, "\r\n");
      }
      return 0;
    };
    EXPECT_EQ(RunPass(), -1);
    EXPECT_EQ(Postings(host), moreCame ? 1 : 2) << moreCame;
    if (moreCame) {
      EXPECT_EQ(ReadFileBytes(setup.log), faxes.Kept({2}));
    } else {
      EXPECT_FALSE(PathExists(setup.log));
    }
  }
}

// A byte 26 ends what a pass reads, but what follows it is never stranded: the kept log
// starts after it, the next run posts those faxes, and a log with nothing after the
// byte is erased. Postings are those of the first run and of the second.
TEST(ProcessFaxLog, AByte26EndsTheReadingButStrandsNothing) {
  NumberedLog faxes(3);
  const std::string line2 = faxes.lines[1].substr(0, faxes.lines[1].size() - 2);
  struct Case {
    const char* what;
    std::string text;
    std::string keptAfterFirst;  // "" when the first run erases the log
    int firstPostings, secondPostings;
  } cases[] = {
      {"at the end", faxes.Kept({1, 2}) + "\x1A", "", 2, 0},
      {"between faxes", faxes.Kept({1}) + "\x1A" + faxes.lines[1] + faxes.lines[2],
       faxes.header + faxes.lines[1] + faxes.lines[2], 1, 2},
      {"right after FINISHED", faxes.Kept({1}) + line2 + "\x1A", "", 2, 0},
      {"after FINISHED, with a fax after it", faxes.Kept({1}) + line2 + "\x1A" + faxes.lines[2],
       faxes.header + faxes.lines[2], 2, 1},
      {"ending the header lines", faxes.header.substr(0, faxes.header.size() - 2) + "\x1A", "", 0,
       0},
      {"alone", "\x1A", "", 0, 0},
  };
  for (const Case& c : cases) {
    FaxLogSetup setup(c.text);
    {
      TestPlatform host;
      EXPECT_EQ(RunPass(), -1) << c.what;
      EXPECT_EQ(Postings(host), c.firstPostings) << c.what;
    }
    if (c.keptAfterFirst.empty()) {
      EXPECT_FALSE(PathExists(setup.log)) << c.what;
      continue;
    }
    EXPECT_EQ(ReadFileBytes(setup.log), c.keptAfterFirst) << c.what;
    TestPlatform host;
    EXPECT_EQ(RunPass(), -1) << c.what;
    EXPECT_EQ(Postings(host), c.secondPostings) << c.what;
    EXPECT_FALSE(PathExists(setup.log)) << c.what;
  }
}

// A writer that keeps the log locked through every retry: the log stays whole, so
// nothing it may be appending is lost (its faxes come round again).
TEST(ProcessFaxLog, LogLockedThroughEveryRetryStaysWhole) {
  TestPlatform host;
  NumberedLog faxes(2);
  FaxLogSetup setup(faxes.Text());
  LockHolder writer(setup.log, 0, 0, -1, true);
  ASSERT_TRUE(writer.Locked());
  EXPECT_EQ(RunPass(), -1);
  EXPECT_EQ(ReadFileBytes(setup.log), faxes.Text());
  EXPECT_EQ(Postings(host), 2);
  EXPECT_GT(host.SleptMilliseconds, 10000u) << "the lock is waited for";
}

// True once the pass has reported its end: the calls after it are the log's.
bool AtTheLogsEnd(const TestPlatform& host) {
  return !host.ConsoleLines.empty() && host.ConsoleLines.back().rfind("\xFE Keeping: ", 0) == 0;
}

// The log's lines, without their line ends; empty lines left out.
std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// With no room for a new file the log is shortened in place: the kept lines move up
// behind the header, and the file is cut. A line that would overlap its old place stays
// there, after empty lines. Ended at any write of its own, the log still holds every
// kept line whole, and no line that is not one of the log's.
TEST(ProcessFaxLog, WithNoRoomForANewFileTheLogIsShortenedInPlace) {
  NumberedLog faxes(5);
  const std::string busy = "03-07 08:41 BUSY\r\n";  // no finished fax: handled, never posted
  const std::string text = faxes.header + busy + faxes.lines[0] + faxes.lines[1] + faxes.lines[2] +
                           faxes.lines[3] + faxes.lines[4];
  // Faxes 1 and 3 fail: fax 1 cannot move by its length, fax 3 can.
  const std::string shortened =
      faxes.header + std::string(busy.size(), '\n') + faxes.lines[0] + faxes.lines[2];
  const std::vector<std::string> keptLines = NonEmptyLines(faxes.lines[0] + faxes.lines[2]);
  const std::vector<std::string> allLines = NonEmptyLines(text);
  int failAt = 0;
  int writes = 0;
  do {
    TestPlatform host;
    FaxLogSetup setup(text);
    int calls = 0;
    host.BeforeCall = [&](Op op) -> std::uint16_t {
      const int posting = Postings(host);
      if (op == Op::Sync && (posting == 1 || posting == 3) && !AtTheLogsEnd(host)) return 29;
      if (!AtTheLogsEnd(host)) return 0;
      if (op == Op::CreateNew) return dos::kDiskFull;
      return op == Op::Write && ++calls == failAt ? dos::kDiskFull : 0;
    };
    EXPECT_EQ(RunPass(), -1) << failAt;
    if (failAt == 0) writes = calls;
    const std::string log = ReadFileBytes(setup.log);
    if (failAt == 0) {
      EXPECT_EQ(log, shortened);
    } else {
      const std::vector<std::string> lines = NonEmptyLines(log);
      for (const std::string& kept : keptLines) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), kept), lines.end())
            << "lost, write " << failAt;
      }
      for (const std::string& line : lines) {
        EXPECT_NE(std::find(allLines.begin(), allLines.end(), line), allLines.end())
            << "a line of pieces, write " << failAt << ": " << line;
      }
    }
    EXPECT_EQ(testing::ListDir(setup.dir.Path()),
              (std::vector<std::string>{"FAXIN.LOG", "netmail"}));
  } while (++failAt <= writes);
  EXPECT_GE(writes, 2);
}

// A failure at any one platform call of the log's replacement leaves the old log or
// the new one in place, never neither, never a part, and no file beside it.
TEST(ProcessFaxLog, FailureAtAnyCallOfTheReplacementLeavesOldOrNewLog) {
  NumberedLog faxes(3);
  int failAt = 0;
  int replacementCalls = 0;
  bool sawNew = false;
  bool sawOld = false;
  do {
    TestPlatform host;
    FaxLogSetup setup(faxes.Text());
    int call = 0;
    host.BeforeCall = [&](Op op) -> std::uint16_t {
      if (op == Op::Sync && Postings(host) == 2) return 29;  // fax 2 fails: a replacement
      const bool replacing =
          !host.ConsoleLines.empty() && host.ConsoleLines.back().rfind("\xFE Keeping: ", 0) == 0;
      if (!replacing || op == Op::ConsoleWrite) return 0;
      return ++call == failAt ? 5 : 0;
    };
    EXPECT_EQ(RunPass(), -1) << failAt;
    if (failAt == 0) replacementCalls = call;
    const std::string log = ReadFileBytes(setup.log);
    const bool isNew = log == faxes.Kept({2});
    const bool isOld = log == faxes.Text();
    EXPECT_TRUE(isNew || isOld) << "failure at call " << failAt;
    if (failAt > 0) (isNew ? sawNew : sawOld) = true;
    EXPECT_EQ(testing::ListDir(setup.dir.Path()),
              (std::vector<std::string>{"FAXIN.LOG", "netmail"}))
        << failAt;
  } while (++failAt <= replacementCalls);
  EXPECT_GE(replacementCalls, 8);
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew) << "a failure after the swap (the folder's flush) keeps the new log";
}

}  // namespace
}  // namespace tarnwell
