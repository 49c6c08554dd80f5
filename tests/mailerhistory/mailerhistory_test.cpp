// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer's history and last-call files after one update, compared byte for byte
// with records built here from the file layouts.
#include "mailerhistory/mailerhistory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "activitylog/activitylog.h"
#include "mailerhistory/history_layout.h"
#include "platform/doserror.h"
#include "run/report.h"
#include "run/settings.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::Field;
using testing::Le16;
using testing::Le32;
using testing::Op;
using testing::PathExists;
using testing::ProcessExit;
using testing::Put;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

// The clock gives year and second (1995-03-07 09:05:03), the fax log month, day, hour
// and minute (05-17 13:45).
constexpr testing::CallTime kCall{1995, 5, 17, 13, 45, 3};
// 2:250/100.7 as stored in both records.
const std::string kAddressBytes = testing::AddressBytes(2, 250, 100, 7);

std::string StartRecord() { return testing::StartRecord(kCall); }

std::string HistoryRecordFor(const std::string& remoteId, unsigned task, unsigned transfer,
                             std::uint32_t size) {
  return testing::HistoryRecordFor(kCall, kAddressBytes, remoteId, task, transfer, size);
}

std::string LastCallFor(std::string base, const std::string& remoteId, unsigned counter,
                        std::uint32_t total) {
  return testing::LastCallFor(std::move(base), kCall, kAddressBytes, remoteId, counter, total);
}

class MailerHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplyDefaults();
    TheSettings.FdPath = dir_.Path() + "/";
    TheSettings.Address = NetAddress{2, 250, 100, 7};
    host_.FixedNow = platform::LocalDateTime{1995, 3, 7, 2, 9, 5, 3, 0};
    host_.Env["TASK"] = std::nullopt;
    // Forget earlier tests' updates (one that stopped the run never reached a flush).
    static_cast<void>(FlushMailerHistory());
    syncsBefore_ = host_.Calls(Op::Sync);
    folderSyncsBefore_ = host_.Calls(Op::SyncDirectory);

    entry_.FaxDate = "05-17";
    entry_.FaxTime = "13:45";
    entry_.TransferTime = "01:02";  // not a number: the error position 3 is stored
    entry_.RemoteId = "+1 555 0100";
    entry_.FileSize = 48213;
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Log() const { return ReadFileBytes(Path("tarnwell.log")); }
  void UseActivityLog() { ActivityLog.LogFile = Path("tarnwell.log"); }

  // Runs one update that must stop the run; returns the exit code.
  int RunToStop() {
    try {
      UpdateMailerHistory(entry_);
    } catch (const ProcessExit& exit) {
      return exit.Code;
    }
    ADD_FAILURE() << "the update returned";
    return -1;
  }

  int Syncs() const { return host_.Calls(Op::Sync) - syncsBefore_; }
  int FolderSyncs() const { return host_.Calls(Op::SyncDirectory) - folderSyncsBefore_; }

  ScratchDir dir_;
  TestPlatform host_;
  FaxLogEntry entry_;
  int syncsBefore_ = 0;
  int folderSyncsBefore_ = 0;
};

TEST_F(MailerHistoryTest, NewFilesGetZeroLastCallAndStartRecord) {
  UseActivityLog();
  UpdateMailerHistory(entry_);

  std::string lastCall = Path("LASTCALL.FD");
  std::string history = Path("INBOUND.HIS");
  EXPECT_EQ(host_.ConsoleLines,
            (std::vector<std::string>{"\xFE Creating: " + lastCall, "\xFE Creating: " + history}));
  EXPECT_NE(Log().find("Creating: " + lastCall + "\r\n"), std::string::npos);
  EXPECT_NE(Log().find("Creating: " + history + "\r\n"), std::string::npos);

  EXPECT_EQ(ReadFileBytes(lastCall), LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213));
  std::string bytes = ReadFileBytes(history);
  EXPECT_EQ(bytes, StartRecord() + HistoryRecordFor("+1 555 0100", 0, 3, 48213));
  EXPECT_EQ(bytes.substr(0, 12), bytes.substr(102, 12));

  // Both files are flushed by the flush at the end of the run, and the new names need
  // the folder flushed.
  EXPECT_EQ(Syncs(), 0);
  EXPECT_TRUE(FlushMailerHistory());
  EXPECT_EQ(Syncs(), 2);
  EXPECT_EQ(FolderSyncs(), 1);
}

TEST_F(MailerHistoryTest, EmptyLastCallAndHistoryFilesAreUsedAsFound) {
  WriteFileBytes(Path("LASTCALL.FD"), "");
  WriteFileBytes(Path("INBOUND.HIS"), "");
  UpdateMailerHistory(entry_);

  EXPECT_TRUE(host_.ConsoleLines.empty());
  EXPECT_EQ(ReadFileBytes(Path("LASTCALL.FD")),
            LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213));
  // An existing history file gets no start record.
  EXPECT_EQ(ReadFileBytes(Path("INBOUND.HIS")), HistoryRecordFor("+1 555 0100", 0, 3, 48213));
  EXPECT_TRUE(FlushMailerHistory());
  EXPECT_EQ(FolderSyncs(), 0);
}

TEST_F(MailerHistoryTest, ExistingFilesKeepEveryOtherByteAndCountersWrap) {
  // A 300-byte last-call file full of other bytes: long old texts, counters at their
  // limit, a total just short of the 32-bit limit.
  std::string oldLastCall(300, '\0');
  for (std::size_t i = 0; i < oldLastCall.size(); ++i)
    oldLastCall[i] = static_cast<char>(i * 7 + 1);
  Put(oldLastCall, 0, Field(std::string(30, 'S')));
  Put(oldLastCall, 31, Field(std::string(40, 'R')));
  Put(oldLastCall, 168, Le16(65535));
  Put(oldLastCall, 174, Le16(65535));
  Put(oldLastCall, 178, Le16(65535));
  Put(oldLastCall, 188, Le32(0xFFFFFFF0U));
  WriteFileBytes(Path("LASTCALL.FD"), oldLastCall);
  // Two whole records and 46 bytes of a broken third.
  std::string oldHistory(250, '\0');
  for (std::size_t i = 0; i < oldHistory.size(); ++i) oldHistory[i] = static_cast<char>(i * 3 + 5);
  WriteFileBytes(Path("INBOUND.HIS"), oldHistory);

  entry_.RemoteId = "ABCDEFGHIJKLMNOPQRST";  // 20 characters fit both fields whole
  entry_.TransferTime = "  75 ";
  UpdateMailerHistory(entry_);

  std::string expected = LastCallFor(oldLastCall, entry_.RemoteId.str(), 0, 48213 - 16);
  EXPECT_EQ(ReadFileBytes(Path("LASTCALL.FD")), expected);
  // The tails of the old texts stay behind the new ones.
  EXPECT_EQ(expected.substr(17, 14), std::string(14, 'S'));
  EXPECT_EQ(expected.substr(52, 20), std::string(20, 'R'));

  std::string history = ReadFileBytes(Path("INBOUND.HIS"));
  ASSERT_EQ(history.size(), 306U);
  EXPECT_EQ(history.substr(0, 204), oldHistory.substr(0, 204));
  EXPECT_EQ(history.substr(204), HistoryRecordFor(entry_.RemoteId.str(), 0, 75, 48213));
}

TEST_F(MailerHistoryTest, TaskChoosesFilesAndTaskByte) {
  struct Case {
    std::optional<std::string> task;
    bool useMlHistory;
    std::string history, lastCall;
    unsigned taskByte;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true, "INBOUND.HIS", "LASTCALL.FD", 0},
      {"", true, "INBOUND.HIS", "LASTCALL.FD", 0},
      {"3", true, "INB3.HIS", "LASTC3.FD", 3},
      {"03", true, "INB3.HIS", "LASTC3.FD", 3},
      {"0x0A", true, "INB10.HIS", "LASTC10.FD", 10},
      {"0x1FF", true, "INB511.HIS", "LASTC511.FD", 0xFF},
      {"256", true, "INBOUND.HIS", "LASTCALL.FD", 0},
      {"abc", true, "INBOUND.HIS", "LASTCALL.FD", 0},
      {"3", false, "INBOUND.HIS", "LASTCALL.FD", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TASK=" + c.task.value_or("(unset)") + (c.useMlHistory ? " ml" : " shared"));
    ScratchDir folder;
    TheSettings.FdPath = folder.Path() + "/";
    TheSettings.UseMlHistory = c.useMlHistory;
    host_.Env["TASK"] = c.task;
    UpdateMailerHistory(entry_);
    EXPECT_EQ(testing::ListDir(folder.Path()), (std::vector<std::string>{c.history, c.lastCall}));
    std::string history = ReadFileBytes(folder / c.history);
    ASSERT_EQ(history.size(), 204U);
    EXPECT_EQ(history.substr(102), HistoryRecordFor("+1 555 0100", c.taskByte, 3, 48213));
  }
}

TEST_F(MailerHistoryTest, ShortLastCallFileStopsBeforeAnythingChanges) {
  UseActivityLog();
  std::string old(100, 'L');
  WriteFileBytes(Path("LASTCALL.FD"), old);

  EXPECT_EQ(RunToStop(), 1);
  std::string path = Path("LASTCALL.FD");
  EXPECT_EQ(host_.Events, (std::vector<std::string>{"<c12>",
                                                    "\xFE"
                                                    "ERROR: cannot read: " +
                                                        path,
                                                    "<c7>", std::string(kDownLineCapital)}));
  EXPECT_NE(Log().find("  ERROR: cannot read: " + path + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(path), old);
  EXPECT_FALSE(PathExists(Path("INBOUND.HIS")));
}

// A directory where the last-call file belongs is a create that failed, not a file
// another instance made meanwhile.
TEST_F(MailerHistoryTest, ADirectoryInPlaceOfTheLastCallFileCannotBeCreated) {
  const std::string path = Path("LASTCALL.FD");
  std::filesystem::create_directory(path);
  EXPECT_EQ(RunToStop(), 1);
  ASSERT_GE(host_.Events.size(), 4U);
  EXPECT_EQ(host_.Events[host_.Events.size() - 3],
            "\xFE"
            "ERROR: cannot create: " +
                path);
  EXPECT_FALSE(PathExists(Path("INBOUND.HIS")));
}

// A fault at one step of the update: the stop message, and what each file holds after.
TEST_F(MailerHistoryTest, FatalFaultsStopWithTheirMessageAndLeaveFilesConsistent) {
  const std::string oldLastCall(224, 'L');
  const std::string oldHistory(102, 'H');
  struct Case {
    std::string name;
    bool existing;  // both files there beforehand (else both are created)
    Op op;
    int nth;
    std::uint16_t code;
    std::string message;  // after "■ERROR: cannot "
    bool onLastCall;
    std::string lastCallAfter, historyAfter;  // "-" = no such file
  };
  const std::string updatedNew = LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213);
  const std::string updatedOld =
      LastCallFor(oldLastCall, "+1 555 0100", 0x4C4D, 0x4C4C4C4CU + 48213);
  const std::vector<Case> cases = {
      {"open last-call", true, Op::Open, 1, dos::kAccessDenied, "open", true, oldLastCall,
       oldHistory},
      {"create last-call", false, Op::CreateNew, 1, dos::kAccessDenied, "create", true, "-", "-"},
      {"read last-call", true, Op::Read, 1, dos::kReadFault, "read", true, oldLastCall, oldHistory},
      {"position last-call", true, Op::Seek, 1, dos::kInvalidHandle, "position", true, oldLastCall,
       oldHistory},
      {"open history", true, Op::Open, 2, dos::kAccessDenied, "open", false, oldLastCall,
       oldHistory},
      {"create history", false, Op::CreateNew, 2, dos::kAccessDenied, "open", false, "", "-"},
      {"write start record", false, Op::Write, 1, dos::kDiskFull, "write", false, "", "-"},
      {"write last-call", false, Op::Write, 2, dos::kDiskFull, "write", true, "", StartRecord()},
      {"position history", true, Op::Seek, 2, dos::kInvalidHandle, "position", false, updatedOld,
       oldHistory},
      {"write history", false, Op::Write, 3, dos::kDiskFull, "write", false, updatedNew,
       StartRecord()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir folder;
    TheSettings.FdPath = folder.Path() + "/";
    std::string lastCall = folder / "LASTCALL.FD";
    std::string history = folder / "INBOUND.HIS";
    if (c.existing) {
      WriteFileBytes(lastCall, oldLastCall);
      WriteFileBytes(history, oldHistory);
    }
    host_.Events.clear();
    // Access denied is retried, so it is made to last.
    host_.FailAt(c.op, c.nth, c.code, c.code == dos::kAccessDenied);
    EXPECT_EQ(RunToStop(), 1);
    host_.FailAt(c.op, 1, 0);  // clear the fault

    std::string path = c.onLastCall ? lastCall : history;
    ASSERT_GE(host_.Events.size(), 4U);
    std::vector<std::string> tail(host_.Events.end() - 4, host_.Events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"<c12>",
                                              "\xFE"
                                              "ERROR: cannot " +
                                                  c.message + ": " + path,
                                              "<c7>", std::string(kDownLineCapital)}));
    EXPECT_EQ(PathExists(lastCall) ? ReadFileBytes(lastCall) : "-", c.lastCallAfter);
    EXPECT_EQ(PathExists(history) ? ReadFileBytes(history) : "-", c.historyAfter);
  }
}

// Another writer (the mailer, or an instance on another line) gets in between a look
// and the step that acts on it. Each row lets it act at one such moment; nothing it
// wrote is lost or truncated, and the update counts on from what it left.
TEST_F(MailerHistoryTest, WritersBetweenTheLookAndTheActAreNeverOverwritten) {
  const std::string lastCall = Path("LASTCALL.FD");
  const std::string history = Path("INBOUND.HIS");
  std::string theirLastCall(224, '\0');
  Put(theirLastCall, 168, Le16(5));
  Put(theirLastCall, 174, Le16(5));
  Put(theirLastCall, 178, Le16(5));
  Put(theirLastCall, 188, Le32(1000));
  const std::string theirRecord(102, 'O');
  const std::string ourLastCall = LastCallFor(theirLastCall, "+1 555 0100", 6, 1000 + 48213);
  const std::string ourRecord = HistoryRecordFor("+1 555 0100", 0, 3, 48213);
  struct Case {
    std::string name;
    bool existing;            // both files there beforehand, the last-call record all zero
    Op op;                    // the other writer acts just before this call ...
    int nth;                  // ... the nth of its kind
    std::string file, bytes;  // and writes these bytes as this file
    std::string lastCallAfter, historyAfter;
  };
  const std::vector<Case> cases = {
      {"last-call file created before ours", false, Op::CreateNew, 1, lastCall, theirLastCall,
       ourLastCall, StartRecord() + ourRecord},
      {"history file created before ours", false, Op::CreateNew, 2, history, theirRecord,
       LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213), theirRecord + ourRecord},
      {"last-call file created after our open found none", false, Op::GetAttributes, 1, lastCall,
       theirLastCall, ourLastCall, StartRecord() + ourRecord},
      {"history file created after our open found none", false, Op::GetAttributes, 2, history,
       theirRecord, LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213),
       theirRecord + ourRecord},
      {"last-call record rewritten before the lock is granted", true, Op::Lock, 1, lastCall,
       theirLastCall, ourLastCall, theirRecord + ourRecord},
      {"history record appended before the lock is granted", true, Op::Lock, 2, history,
       theirRecord + theirRecord, LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213),
       theirRecord + theirRecord + ourRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static_cast<void>(std::remove(lastCall.c_str()));
    static_cast<void>(std::remove(history.c_str()));
    if (c.existing) {
      WriteFileBytes(lastCall, std::string(224, '\0'));
      WriteFileBytes(history, theirRecord);
    }
    const int before = host_.Calls(c.op);
    host_.BeforeCall = [&](Op op) -> std::uint16_t {
      if (op == c.op && host_.Calls(op) - before == c.nth) WriteFileBytes(c.file, c.bytes);
      return 0;
    };
    UpdateMailerHistory(entry_);
    host_.BeforeCall = nullptr;
    EXPECT_EQ(ReadFileBytes(lastCall), c.lastCallAfter);
    EXPECT_EQ(ReadFileBytes(history), c.historyAfter);
  }
}

TEST_F(MailerHistoryTest, FailedSizeQueryIsARunTimeError) {
  host_.FailAt(Op::FileSize, 1, dos::kInvalidHandle);
  EXPECT_EQ(RunToStop(), dos::kInvalidHandle);
  EXPECT_EQ(host_.ErrorLines, (std::vector<std::string>{"Runtime error 6"}));
}

TEST_F(MailerHistoryTest, RefusedLocksAndUnlocksAreReportedAndTheRecordsWrittenAllTheSame) {
  const std::string lastCall = Path("LASTCALL.FD");
  const std::string history = Path("INBOUND.HIS");
  struct Case {
    Op op;
    std::uint16_t code;
    std::vector<std::string> console, log;  // the five console lines, the three reports logged
  };
  // The last-call record is locked before it is read, so its lock comes before the
  // history file is created; it is unlocked after its rewrite.
  const std::string error = "<c12>";
  const std::string normal = "<c7>";
  const std::vector<Case> cases = {
      {Op::Lock,
       dos::kLockViolation,
       {"\xFE Creating: " + lastCall, error, "\xFE ERROR: cannot lock: " + lastCall, normal,
        "\xFE Creating: " + history, error,
        "\xFE"
        "ERROR: cannot lock: " +
            history,
        normal, error, "\xFE ERROR: cannot lock: " + history, normal},
       {"ERROR: cannot to lock: " + lastCall, "ERROR: cannot lock: " + history,
        "ERROR: cannot lock: " + history}},
      {Op::Unlock,
       dos::kInvalidHandle,
       {"\xFE Creating: " + lastCall, "\xFE Creating: " + history, error,
        "\xFE"
        "ERROR: cannot unlock: " +
            history,
        normal, error, "\xFE ERROR: cannot unlock: " + lastCall, normal, error,
        "\xFE ERROR: cannot unlock: " + history, normal},
       {"ERROR: cannot unlock: " + history, "ERROR: cannot to unlock: " + lastCall,
        "ERROR: cannot to unlock: " + history}},
  };
  UseActivityLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op == Op::Lock ? "lock" : "unlock");
    static_cast<void>(std::remove(lastCall.c_str()));
    static_cast<void>(std::remove(history.c_str()));
    static_cast<void>(std::remove(Path("tarnwell.log").c_str()));
    host_.Events.clear();
    host_.SleptMilliseconds = 0;
    host_.FailAt(c.op, 1, c.code, true);
    UpdateMailerHistory(entry_);
    host_.FailAt(c.op, 1, 0);

    EXPECT_EQ(host_.Events, c.console);
    std::string log = Log();
    std::size_t at = 0;
    for (const std::string& line : c.log) {
      at = log.find("  " + line + "\r\n", at);
      ASSERT_NE(at, std::string::npos) << line;
      ++at;
    }
    // A refused lock waits out every retry: 150 pauses of 100 ms for each of three.
    EXPECT_EQ(host_.SleptMilliseconds, c.op == Op::Lock ? 3U * 150 * 100 : 0U);
    EXPECT_EQ(ReadFileBytes(lastCall),
              LastCallFor(std::string(224, '\0'), "+1 555 0100", 1, 48213));
    EXPECT_EQ(ReadFileBytes(history), StartRecord() + HistoryRecordFor("+1 555 0100", 0, 3, 48213));
  }
}

// The updates of a run leave their files to one flush: each file once, however many
// faxes wrote it; a file written and then gone by the flush leaves its data in doubt.
TEST_F(MailerHistoryTest, FilesAreFlushedOnceForAllTheUpdates) {
  for (int i = 0; i < 3; ++i) UpdateMailerHistory(entry_);
  EXPECT_EQ(Syncs(), 0);
  EXPECT_TRUE(FlushMailerHistory());
  EXPECT_EQ(Syncs(), 2);
  EXPECT_TRUE(FlushMailerHistory());
  EXPECT_EQ(Syncs(), 2);

  // An update of another task's pair flushes the pair noted before it.
  TheSettings.UseMlHistory = true;
  host_.Env["TASK"] = "3";
  UpdateMailerHistory(entry_);
  host_.Env["TASK"] = std::nullopt;
  UpdateMailerHistory(entry_);
  EXPECT_EQ(Syncs(), 4);
  EXPECT_TRUE(FlushMailerHistory());
  EXPECT_EQ(Syncs(), 6);

  UpdateMailerHistory(entry_);
  std::filesystem::remove(Path("INBOUND.HIS"));
  EXPECT_FALSE(FlushMailerHistory());
  EXPECT_EQ(Syncs(), 7);
}

TEST_F(MailerHistoryTest, FlushReportsFailedFileAndFolderFlushes) {
  struct Case {
    std::string name;
    bool existing;
    Op op;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"file flush fails", true, Op::Sync, false},
      {"folder flush fails after a create", false, Op::SyncDirectory, false},
      {"folder not flushed without a create", true, Op::SyncDirectory, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir folder;
    TheSettings.FdPath = folder.Path() + "/";
    if (c.existing) {
      WriteFileBytes(folder / "LASTCALL.FD", std::string(224, '\0'));
      WriteFileBytes(folder / "INBOUND.HIS", "");
    }
    host_.FailAt(c.op, 1, dos::kWriteFault, true);
    UpdateMailerHistory(entry_);
    EXPECT_EQ(FlushMailerHistory(), c.expected);
    host_.FailAt(c.op, 1, 0);
    // Reported once: the next flush covers only later updates.
    EXPECT_TRUE(FlushMailerHistory());
  }
}

}  // namespace
}  // namespace tarnwell
