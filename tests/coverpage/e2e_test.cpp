// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the built program: a configuration, a fax log and a netmail folder in a
// scratch directory, the clock frozen at Tuesday 7 March 1995, 09:05:03.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "coverpage/msg_layout.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::FaxCall;
using testing::FaxLogLine;
using testing::kMarkUtf8;
using testing::ListDir;
using testing::MsgLine;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* kFrozenClock = "1995-03-07 09:05:03";
const std::string kHeaderLine1 =
    "Date  Time  Xfer     Size  Baud File         Remote ID            Pgs  Status";
const std::string kHeaderLine2 =
    "----- ----- ----- ------- ----- ------------ -------------------- ---  --------";

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The MSGID number at the frozen moment: the packed date and time ORed with the timer
// ticks since midnight (hundredths since midnight times 1193180/65536).
// The MSGID serial of a frozen clock; each later message of the run takes the next one.
std::string FrozenMsgId(std::uint32_t later = 0) {
  std::uint32_t packed = testing::PackDos(1995, 3, 7, 9, 5, 3);
  std::uint64_t hundredths = ((9 * 60 + 5) * 60 + 3) * 100ULL;
  auto ticks = static_cast<std::uint32_t>(hundredths * 1193180ULL / (65536ULL * 100ULL));
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", (packed | ticks) + later);
  return digits;
}

// The header of a cover page written at the frozen moment.
std::string CoverHeader(const std::string& subject, std::uint16_t net, std::uint16_t node) {
  testing::MsgHeader h;
  h.FromName = "TARNWELL v1.00";
  h.ToName = "The Sysop";
  h.Subject = subject;
  h.DateTimeText = "07 Mar 95  09:05:02";
  h.DestNode = node;
  h.OrigNode = node;
  h.OrigNet = net;
  h.DestNet = net;
  h.MsgDateStamp = testing::PackDos(1995, 3, 7, 9, 5, 0);
  h.WriteStamp = testing::PackDos(1995, 3, 7, 9, 5, 2);
  h.Attributes = testing::kAttrLocal | testing::kAttrFileAttached;
  return LayOutHeader(h);
}

// The control lines of a cover page from and to 2:250/100.
std::string OwnAddressKludges(std::uint32_t later = 0) {
  return MsgLine("\x01INTL 2:250/100 2:250/100") +
         MsgLine("\x01MSGID: 2:250/100 " + FrozenMsgId(later)) +
         MsgLine("\x01PID: TARNWELL v1.00") +
         MsgLine(
             "\x01"
             "FLAGS FAX");
}

std::string BuiltinBody(const std::string& remoteId, const std::string& logLine) {
  std::string sender = "Fax From: " + remoteId;
  std::size_t fill = 76 - sender.size();
  return MsgLine("") + MsgLine(Blanks(26) + "I N C O M I N G   F A X" + Blanks(27)) + MsgLine("") +
         MsgLine(Blanks(fill / 2) + sender + Blanks(fill - fill / 2)) + MsgLine("") +
         MsgLine(kHeaderLine1) + MsgLine(kHeaderLine2) + MsgLine(logLine);
}

std::string FaxLog(const std::vector<std::string>& calls) {
  std::string log = kHeaderLine1 + "\r\n" + kHeaderLine2 + "\r\n";
  for (const std::string& call : calls) log += call + "\r\n";
  return log;
}

// Console output as lines, without the banner (an empty line and the two banner lines).
std::vector<std::string> ConsoleAfterBanner(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 3) return lines;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "TARNWELL v1.00 => Cover Page Maker for DOVRA/FD 2.20");
  return std::vector<std::string>(lines.begin() + 3, lines.end());
}

std::string Mark(const std::string& text) { return std::string(kMarkUtf8) + " " + text; }

// A DOS drive C: in a scratch directory, with the fax program's and the mailer's folders,
// and the configuration in the working directory.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = dir_ / "c";
    for (const char* sub : {"c", "c/FAX", "c/FAX/IN", "c/FD", "c/FD/NETMAIL"}) {
      std::filesystem::create_directory(dir_ / sub);
    }
    config_ = {
        "NETMAIL_PATH C:\\FD\\NETMAIL",  "FAX_INBOUND C:\\FAX\\IN", "FAXIN_LOG C:\\FAX\\FAXIN.LOG",
        "SYSOP_NAME The Sysop",          "BBSNAME North Node",      "ADDRESS 2:250/100",
        "LOG_FILE C:\\FAX\\TARNWELL.LOG"};
  }

  testing::RunResult Run() {
    std::string cfg;
    for (const std::string& line : config_) cfg += line + "\r\n";
    WriteFileBytes(dir_ / "TARNWELL.CFG", cfg);
    testing::RunOptions options;
    options.WorkingDir = dir_.Path();
    options.FakeTime = kFrozenClock;
    options.Env = {{"TARNWELL_DRIVE_C", drive_}};
    return testing::RunBinary({}, options);
  }

  std::string Netmail(const std::string& name) {
    return ReadFileBytes(drive_ + "/FD/NETMAIL/" + name);
  }
  std::vector<std::string> NetmailFiles() { return ListDir(drive_ + "/FD/NETMAIL"); }
  std::string ActivityLog() { return ReadFileBytes(drive_ + "/FAX/TARNWELL.LOG"); }

  testing::ScratchDir dir_;
  std::string drive_;
  std::vector<std::string> config_;
};

const std::string kRemote20 = "+1 555 0100" + Blanks(9);

TEST_F(RunTest, BuiltinCoverPage) {
  FaxCall call;
  call.RemoteId = kRemote20;
  const std::string line = FaxLogLine(call);
  WriteFileBytes(drive_ + "/FAX/FAXIN.LOG", FaxLog({line}));

  testing::RunResult run = Run();

  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(ConsoleAfterBanner(run.Stdout),
            (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                      Mark("Processing Log File: C:\\FAX\\FAXIN.LOG"),
                                      Mark("Posting Netmail Message in: C:\\FD\\NETMAIL\\"),
                                      Mark("Erasing: C:\\FAX\\FAXIN.LOG")}));
  EXPECT_EQ(NetmailFiles(), (std::vector<std::string>{"2.msg"}));
  // The 20 characters of the remote identifier, blanks included, centred: 23 blanks a side.
  EXPECT_EQ(Netmail("2.msg"), CoverHeader("C:\\FAX\\IN\\FAX0001.FAX", 250, 100) +
                                  OwnAddressKludges() + BuiltinBody(kRemote20, line));
  EXPECT_EQ(ListDir(drive_ + "/FAX"), (std::vector<std::string>{"IN", "TARNWELL.LOG"}));
  EXPECT_EQ(ActivityLog(),
            "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
            "# 09:05:03  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
            "# 09:05:03  Posting Netmail Message in: C:\\FD\\NETMAIL\\\r\n"
            "# 09:05:03  Erasing: C:\\FAX\\FAXIN.LOG\r\n"
            "# 09:05:03  TARNWELL v1.00 Down.\r\n");
}

TEST_F(RunTest, TemplateCoverPage) {
  config_.push_back("COVERPAGE_TEMPLATE C:\\FAX\\COVER.TPL");
  WriteFileBytes(drive_ + "/FAX/COVER.TPL",
                 "Fax for @sysopname@ at @bbsname@\r\n"
                 "\r\n"
                 "From:  @padL(24,\"@remoteid@\")Pages: @padR(4,\"@numpages@\")\r\n"
                 "Date:  @faxdate@ @faxtime@ (@transfertime@, @baudrate@ bps, @faxdensity@)\r\n"
                 "File:  @filename@, @filesize@ bytes, @faxstatus@\r\n"
                 "@padC(40,\"- @bbsname@ -\")\r\n"
                 "@faxdate@ and @faxdate@\r\n");
  FaxCall call;
  call.RemoteId = kRemote20;
  WriteFileBytes(drive_ + "/FAX/FAXIN.LOG", FaxLog({FaxLogLine(call)}));

  testing::RunResult run = Run();

  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(ConsoleAfterBanner(run.Stdout),
            (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                      Mark("Processing Log File: C:\\FAX\\FAXIN.LOG"),
                                      Mark("Posting Netmail Message in: C:\\FD\\NETMAIL\\"),
                                      Mark("Erasing: C:\\FAX\\FAXIN.LOG")}));
  EXPECT_EQ(NetmailFiles(), (std::vector<std::string>{"2.msg"}));
  EXPECT_EQ(Netmail("2.msg"),
            CoverHeader("C:\\FAX\\IN\\FAX0001.FAX", 250, 100) + OwnAddressKludges() +
                MsgLine("Fax for The Sysop at North Node") +
                MsgLine("From:  +1 555 0100" + Blanks(13) + "Pages: " + Blanks(3) + "3") +
                MsgLine("Date:  05-17 13:45 (01:02, 9600 bps, Hi-1D)") +
                MsgLine("File:  FAX0001.FAX, 48213 bytes, FINISHED") +
                MsgLine(Blanks(13) + "- North Node -" + Blanks(13)) + MsgLine("05-17 and 05-17"));
  EXPECT_EQ(ListDir(drive_ + "/FAX"),
            (std::vector<std::string>{"COVER.TPL", "IN", "TARNWELL.LOG"}));
}

// Host paths throughout; the separator appended to them is "/".
TEST_F(RunTest, TwoFaxesGiveTwoMessagesInLineOrder) {
  const std::string in = dir_ / "in";
  const std::string netmail = dir_ / "netmail";
  std::filesystem::create_directory(in);
  std::filesystem::create_directory(netmail);
  config_ = {"NETMAIL_PATH " + netmail, "FAX_INBOUND " + in, "FAXIN_LOG fax.log",
             "SYSOP_NAME The Sysop", "ADDRESS 2:250/100"};
  FaxCall first;
  first.RemoteId = "FIRST";
  FaxCall failed;
  failed.FileName = "FAX0002.FAX";
  failed.Status = "FAILED";
  FaxCall second;
  second.FileName = "FAX0003.FAX";
  second.RemoteId = "SECOND";
  second.Status = "finished";
  const std::string firstLine = FaxLogLine(first);
  const std::string secondLine = FaxLogLine(second);
  WriteFileBytes(dir_ / "fax.log", FaxLog({firstLine, FaxLogLine(failed), secondLine}));

  testing::RunResult run = Run();

  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  const std::string posting = Mark("Posting Netmail Message in: " + netmail + "/");
  EXPECT_EQ(ConsoleAfterBanner(run.Stdout),
            (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                      Mark("Processing Log File: fax.log"), posting, posting,
                                      Mark("Erasing: fax.log")}));
  EXPECT_EQ(ListDir(netmail), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_EQ(ReadFileBytes(netmail + "/2.msg"), CoverHeader(in + "/FAX0001.FAX", 250, 100) +
                                                   OwnAddressKludges() +
                                                   BuiltinBody("FIRST" + Blanks(15), firstLine));
  EXPECT_EQ(ReadFileBytes(netmail + "/3.msg"), CoverHeader(in + "/FAX0003.FAX", 250, 100) +
                                                   OwnAddressKludges(1) +
                                                   BuiltinBody("SECOND" + Blanks(14), secondLine));
  EXPECT_FALSE(testing::PathExists(dir_ / "fax.log"));
}

TEST_F(RunTest, CallsNotFinishedPostNothing) {
  FaxCall failed;
  failed.Status = "FAILED";
  FaxCall trailingBlank;
  trailingBlank.Status = "FINISHED ";
  WriteFileBytes(drive_ + "/FAX/FAXIN.LOG",
                 FaxLog({FaxLogLine(failed), FaxLogLine(trailingBlank), ""}));

  testing::RunResult run = Run();

  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(ConsoleAfterBanner(run.Stdout),
            (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                      Mark("Processing Log File: C:\\FAX\\FAXIN.LOG"),
                                      Mark("Erasing: C:\\FAX\\FAXIN.LOG")}));
  EXPECT_TRUE(NetmailFiles().empty());
  EXPECT_EQ(ListDir(drive_ + "/FAX"), (std::vector<std::string>{"IN", "TARNWELL.LOG"}));
}

TEST_F(RunTest, MissingNetmailFolderKeepsTheLog) {
  config_[0] = "NETMAIL_PATH C:\\FD\\NOWHERE";
  const std::string log = FaxLog({FaxLogLine(FaxCall{})});
  WriteFileBytes(drive_ + "/FAX/FAXIN.LOG", log);

  testing::RunResult run = Run();

  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(ConsoleAfterBanner(run.Stdout),
            (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                      Mark("Processing Log File: C:\\FAX\\FAXIN.LOG"),
                                      Mark("Posting Netmail Message in: C:\\FD\\NOWHERE\\"),
                                      Mark("ERROR: Could not write message"),
                                      Mark("Keeping: C:\\FAX\\FAXIN.LOG")}));
  EXPECT_EQ(ReadFileBytes(drive_ + "/FAX/FAXIN.LOG"), log);
  EXPECT_EQ(ListDir(drive_ + "/FD"), (std::vector<std::string>{"NETMAIL"}));
  EXPECT_TRUE(NetmailFiles().empty());
  EXPECT_EQ(ActivityLog(),
            "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
            "# 09:05:03  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
            "# 09:05:03  Posting Netmail Message in: C:\\FD\\NOWHERE\\\r\n"
            "# 09:05:03  ERROR: Could not write message\r\n"
            "# 09:05:03  Keeping: C:\\FAX\\FAXIN.LOG\r\n"
            "# 09:05:03  TARNWELL v1.00 Down.\r\n");
}

TEST_F(RunTest, MissingTemplateStopsTheRunAndKeepsTheLog) {
  config_.push_back("COVERPAGE_TEMPLATE C:\\FAX\\NONE.TPL");
  FaxCall second;
  second.FileName = "FAX0002.FAX";
  const std::string log = FaxLog({FaxLogLine(FaxCall{}), FaxLogLine(second)});
  WriteFileBytes(drive_ + "/FAX/FAXIN.LOG", log);

  testing::RunResult run = Run();

  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(ConsoleAfterBanner(run.Stdout),
            (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                      Mark("Processing Log File: C:\\FAX\\FAXIN.LOG"),
                                      Mark("Posting Netmail Message in: C:\\FD\\NETMAIL\\"),
                                      Mark("Could Not Open: C:\\FAX\\NONE.TPL"),
                                      Mark("TARNWELL v1.00 down.")}));
  EXPECT_EQ(ReadFileBytes(drive_ + "/FAX/FAXIN.LOG"), log);
  EXPECT_TRUE(NetmailFiles().empty());
  EXPECT_EQ(ActivityLog(),
            "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
            "# 09:05:03  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
            "# 09:05:03  Posting Netmail Message in: C:\\FD\\NETMAIL\\\r\n"
            "# 09:05:03  Could Not Open: C:\\FAX\\NONE.TPL\r\n"
            "# 09:05:03  TARNWELL v1.00 Down.\r\n");
}

}  // namespace
}  // namespace tarnwell
