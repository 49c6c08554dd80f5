// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer holding a byte range of its files locked from another process while an
// update runs: a short hold is waited out, a lasting one is reported and the record is
// written all the same.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "activitylog/activitylog.h"
#include "mailerhistory/mailerhistory.h"
#include "run/settings.h"
#include "testlib/lock_holder.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::LockHolder;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

class MailerHistoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplyDefaults();
    TheSettings.FdPath = dir_.Path() + "/";
    host_.Env["TASK"] = std::nullopt;
    static_cast<void>(FlushMailerHistory());
    WriteFileBytes(LastCall(), std::string(224, '\0'));
    WriteFileBytes(History(), std::string(102, '\0'));
    entry_.FaxDate = "05-17";
    entry_.FaxTime = "13:45";
    entry_.RemoteId = "+1 555 0100";
    entry_.FileSize = 1000;
  }

  std::string LastCall() const { return dir_ / "LASTCALL.FD"; }
  std::string History() const { return dir_ / "INBOUND.HIS"; }

  // Both records were written: the first counter of the last-call record is 1 and the
  // history file holds a second record.
  void ExpectBothWritten() {
    std::string lastCall = ReadFileBytes(LastCall());
    ASSERT_EQ(lastCall.size(), 224U);
    EXPECT_EQ(lastCall.substr(0, 17),
              "\x10"
              "Fax Transmission");
    EXPECT_EQ(lastCall.substr(168, 2), std::string("\x01\x00", 2));
    std::string history = ReadFileBytes(History());
    ASSERT_EQ(history.size(), 204U);
    EXPECT_EQ(history.substr(102 + 51, 12), "\x0B+1 555 0100");
  }

  ScratchDir dir_;
  TestPlatform host_;
  FaxLogEntry entry_;
};

TEST_F(MailerHistoryLockTest, ShortHoldOnTheLastCallRecordIsWaitedOut) {
  host_.RealSleep = true;
  LockHolder holder(LastCall(), 0, 224, 1000, /*ofd=*/true);
  ASSERT_TRUE(holder.Locked());
  auto started = std::chrono::steady_clock::now();
  UpdateMailerHistory(entry_);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);

  EXPECT_TRUE(host_.ConsoleLines.empty());  // no lock error reported
  EXPECT_GE(waited.count(), 800);
  EXPECT_LT(waited.count(), 5000);
  EXPECT_GE(host_.SleptMilliseconds, 800U);
  ExpectBothWritten();
}

TEST_F(MailerHistoryLockTest, LastingHoldIsReportedAndTheRecordWrittenAllTheSame) {
  struct Case {
    std::string name;
    bool onLastCall;
    off_t start, length;  // the range the other process holds
    std::string logText;  // the activity-log line, before the path
  };
  // The history record goes at 102 and its lock reaches 128 bytes from there.
  const std::vector<Case> cases = {
      {"last-call record", true, 0, 224, "ERROR: cannot to lock: "},
      {"history append range", false, 200, 10, "ERROR: cannot lock: "},
  };
  ActivityLog.LogFile = dir_ / "tarnwell.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(ActivityLog.LogFile.str(), "");
    WriteFileBytes(LastCall(), std::string(224, '\0'));
    WriteFileBytes(History(), std::string(102, '\0'));
    host_.Events.clear();
    host_.SleptMilliseconds = 0;
    LockHolder holder(c.onLastCall ? LastCall() : History(), c.start, c.length, -1, /*ofd=*/true);
    ASSERT_TRUE(holder.Locked());
    UpdateMailerHistory(entry_);
    holder.Release();

    std::string path = c.onLastCall ? LastCall() : History();
    EXPECT_EQ(host_.Events,
              (std::vector<std::string>{"<c12>", "\xFE ERROR: cannot lock: " + path, "<c7>"}));
    EXPECT_NE(ReadFileBytes(ActivityLog.LogFile.str()).find("  " + c.logText + path + "\r\n"),
              std::string::npos);
    EXPECT_EQ(host_.SleptMilliseconds, 150U * 100);  // every retry waited out
    ExpectBothWritten();
  }
}

}  // namespace
}  // namespace tarnwell
