// SPDX-License-Identifier: GPL-2.0-or-later
// Activity-log lines built in-process with a fixed clock: stamps, cuts, and the
// cases where the writer must not touch or must give up on the file.
#include "activitylog/activitylog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/settings.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::Op;
using testing::ProcessExit;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;

struct LogSetup {
  TestPlatform host;
  ScratchDir dir;
  std::string path = dir / "act.log";
  LogSetup() {
    ApplyDefaults();
    ActivityLog.LogFile = path;
  }
};

TEST(ActivityLog, StampsPadEveryFieldToTwoDigits) {
  struct Case {
    platform::LocalDateTime now;
    LogStyle style;
    std::string line;
  };
  const Case cases[] = {
      {{2005, 1, 2, 0, 0, 0, 0, 0}, LogStyle::FD, "# 00:00:00  event"},
      {{2005, 1, 2, 0, 0, 0, 0, 0}, LogStyle::QUICK, "02-Jan-05 00:00  event"},
      {{2026, 11, 30, 1, 23, 59, 9, 0}, LogStyle::BINK, "> 30-Nov 23:59:09 TARNWELL event"},
      {{2026, 11, 30, 1, 23, 59, 9, 0}, LogStyle::QUICK, "30-Nov-26 23:59  event"},
      {{2026, 11, 30, 1, 23, 59, 9, 0}, LogStyle::DBRIDGE, "11/30/26 23:59  event"},
      {{1900, 12, 31, 1, 7, 8, 9, 0}, LogStyle::DBRIDGE, "12/31/00 07:08  event"},
  };
  for (const Case& c : cases) {
    LogSetup log;
    log.host.FixedNow = c.now;
    LogLine("event", c.style);
    EXPECT_EQ(ReadFileBytes(log.path), c.line + "\r\n");
  }
  LogSetup log;
  log.host.FixedNow = platform::LocalDateTime{2005, 1, 2, 0, 0, 0, 0, 0};
  LogOpening(LogStyle::FD);
  EXPECT_EQ(ReadFileBytes(log.path), "\r\n----------  Sun 02 Jan, TARNWELL v1.00\r\n");
}

TEST(ActivityLog, LinesAreCutAt255Characters) {
  LogSetup log;
  log.host.FixedNow = platform::LocalDateTime{1995, 3, 7, 2, 9, 5, 3, 0};
  const std::string text(250, 't');
  LogLine(text, LogStyle::BINK);
  const std::string line = "> 07-Mar 09:05:03 TARNWELL " + text;
  EXPECT_EQ(ReadFileBytes(log.path), line.substr(0, 255) + "\r\n");
}

TEST(ActivityLog, WithoutALogFileNothingIsTouched) {
  LogSetup log;
  ActivityLog.LogFile.Clear();
  LogOpening(LogStyle::QUICK);
  LogLine("event", LogStyle::FD);
  LogClosing(LogStyle::BINK);
  for (Op op : {Op::GetAttributes, Op::Open, Op::Create, Op::Write})
    EXPECT_EQ(log.host.Calls(op), 0);
}

TEST(ActivityLog, UnknownStyleCreatesTheFileButWritesNothing) {
  LogSetup log;
  LogLine("event", static_cast<LogStyle>(4));
  LogOpening(static_cast<LogStyle>(200));
  EXPECT_TRUE(testing::PathExists(log.path));
  EXPECT_EQ(ReadFileBytes(log.path), "");
}

// Another instance creates the log (and writes its first line) just after this one's
// open found none: before the look for it, or between the look and the create. The
// log is opened as the other left it, never emptied.
TEST(ActivityLog, LogCreatedByAnotherJustThenIsAppendedTo) {
  for (Op moment : {Op::GetAttributes, Op::CreateNew}) {
    LogSetup log;
    log.host.BeforeCall = [&](Op op) -> std::uint16_t {
      if (op == moment && !testing::PathExists(log.path)) {
        testing::WriteFileBytes(log.path, "theirs\r\n");
      }
      return 0;
    };
    LogLine("event", LogStyle::FD);
    const std::string bytes = ReadFileBytes(log.path);
    EXPECT_EQ(bytes.substr(0, 8), "theirs\r\n") << static_cast<int>(moment);
    EXPECT_NE(bytes.find("event\r\n"), std::string::npos) << bytes;
    EXPECT_TRUE(log.host.ErrorLines.empty());
  }
}

TEST(ActivityLog, FailedFileOperationIsARuntimeError) {
  for (Op op : {Op::Write, Op::Close, Op::Truncate}) {
    LogSetup log;
    testing::WriteFileBytes(log.path, "old\x1A");  // so that appending cuts the mark
    log.host.FailAt(op, 1, 29);
    try {
      LogLine("event", LogStyle::FD);
      ADD_FAILURE() << "returned";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.Code, 29);
    }
    EXPECT_EQ(log.host.ErrorLines, std::vector<std::string>{"Runtime error 29"});
  }
}

}  // namespace
}  // namespace tarnwell
