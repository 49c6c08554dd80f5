// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the built program with the mailer's folder configured: the history
// and last-call files after two faxes, and the stop on a broken last-call file. The
// clock is frozen at 1995-03-07 09:05:03.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mailerhistory/history_layout.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::AddressBytes;
using testing::CallTime;
using testing::FaxLine;
using testing::FaxLineFields;
using testing::kMarkUtf8;
using testing::ListDir;
using testing::PathExists;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::RunOptions;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Console lines that the mailer files account for.
std::vector<std::string> HistoryLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Creating: ") != std::string::npos || line.find("ERROR") != std::string::npos ||
        line.find("Down.") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

class MailerHistoryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Netmail());
    std::filesystem::create_directory(Fd());
  }

  std::string Netmail() const { return dir_ / "netmail"; }
  std::string Fd() const { return dir_ / "fd"; }
  std::string FaxLogPath() const { return dir_ / "fax.log"; }

  void WriteSetUp(const std::vector<FaxLineFields>& faxes, const std::string& extra) {
    std::string log =
        "Date  Time  Xfer     Size  Baud File         Remote ID            Pgs  Status\r\n"
        "----- ----- ----- ------- ----- ------------ -------------------- ---  --------\r\n";
    for (const FaxLineFields& fax : faxes) log += FaxLine(fax) + "\r\n";
    WriteFileBytes(FaxLogPath(), log);
    WriteFileBytes(dir_ / "TARNWELL.CFG",
                   testing::Config(Netmail(), FaxLogPath(), "FD_PATH " + Fd() + "\r\n" + extra));
  }

  testing::RunResult Run(const std::string& task) {
    RunOptions options;
    options.WorkingDir = dir_.Path();
    options.FakeTime = "1995-03-07 09:05:03";
    if (!task.empty()) options.Env.emplace_back("TASK", task);
    return RunBinary({}, options);
  }

  ScratchDir dir_;
};

TEST_F(MailerHistoryEndToEnd, TwoFaxesGoIntoTheTaskFilesWithOneStartRecord) {
  FaxLineFields first;
  first.Date = "12-31";
  first.Time = "23:58";
  first.Transfer = "90";
  first.Size = "48213";
  first.RemoteId = "+1 555 0100";
  FaxLineFields second = first;
  second.FileName = "FAX0002.FAX";
  second.Date = "03-07";
  second.Time = "09:04";
  second.Transfer = "0x10";
  second.Size = "1000";
  second.RemoteId = "ABCDEFGHIJKLMNOPQRST";
  WriteSetUp({first, second}, "USE_ML_HISTORY\r\n");

  testing::RunResult result = Run("3");
  ASSERT_EQ(result.ExitCode, 0) << result.Stdout << result.Stderr;
  std::string lastCall = Fd() + "/LASTC3.FD";
  std::string history = Fd() + "/INB3.HIS";
  EXPECT_EQ(HistoryLines(result.Stdout),
            (std::vector<std::string>{std::string(kMarkUtf8) + " Creating: " + lastCall,
                                      std::string(kMarkUtf8) + " Creating: " + history}));
  EXPECT_EQ(ListDir(Fd()), (std::vector<std::string>{"INB3.HIS", "LASTC3.FD"}));
  EXPECT_FALSE(PathExists(FaxLogPath()));

  // The year and the seconds come from the clock, also for a fax of 31 December. The
  // remote identifier is the log's whole column, blanks included.
  const CallTime firstCall{1995, 12, 31, 23, 58, 3};
  const CallTime secondCall{1995, 3, 7, 9, 4, 3};
  const std::string address = AddressBytes(2, 5020, 1042, 0);
  EXPECT_EQ(ReadFileBytes(lastCall),
            testing::LastCallFor(std::string(224, '\0'), secondCall, address,
                                 "ABCDEFGHIJKLMNOPQRST", 2, 49213));
  EXPECT_EQ(
      ReadFileBytes(history),
      testing::StartRecord(firstCall) +
          testing::HistoryRecordFor(firstCall, address, "+1 555 0100         ", 3, 90, 48213) +
          testing::HistoryRecordFor(secondCall, address, "ABCDEFGHIJKLMNOPQRST", 3, 16, 1000));
}

TEST_F(MailerHistoryEndToEnd, ShortLastCallFileStopsTheRunAndKeepsTheFaxLog) {
  WriteSetUp({FaxLineFields{}}, "");
  const std::string old(100, 'L');
  std::string lastCall = Fd() + "/LASTCALL.FD";
  WriteFileBytes(lastCall, old);

  testing::RunResult result = Run("");
  EXPECT_EQ(result.ExitCode, 1) << result.Stdout << result.Stderr;
  EXPECT_EQ(HistoryLines(result.Stdout),
            (std::vector<std::string>{std::string(kMarkUtf8) + "ERROR: cannot read: " + lastCall,
                                      std::string(kMarkUtf8) + " TARNWELL v1.00 Down."}));
  EXPECT_EQ(ReadFileBytes(lastCall), old);
  EXPECT_EQ(ListDir(Fd()), (std::vector<std::string>{"LASTCALL.FD"}));
  EXPECT_TRUE(PathExists(FaxLogPath()));
}

}  // namespace
}  // namespace tarnwell
