// SPDX-License-Identifier: GPL-2.0-or-later
// Posting cover pages in-process, through the real netmail folder, with a fixed clock.
#include "coverpage/coverpage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "activitylog/activitylog.h"
#include "coverpage/msg_layout.h"
#include "run/report.h"
#include "run/settings.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::FaxCall;
using testing::FaxLogLine;
using testing::MsgLine;
using testing::ProcessExit;
using testing::ReadFileBytes;

const std::string kPid = MsgLine("\x01PID: TARNWELL v1.00");
const std::string kFlags = MsgLine(
    "\x01"
    "FLAGS FAX");

class CoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TheSettings;
    savedLog_ = ActivityLog;
    ApplyDefaults();
    platform_.FixedNow = platform::LocalDateTime{1995, 3, 7, 2, 9, 5, 3, 0};
    platform_.FixedTicks = 0;
    netmail_ = dir_ / "netmail";
    std::filesystem::create_directory(netmail_);
    TheSettings.NetmailPath = netmail_ + "/";
    TheSettings.FaxInbound = "C:\\FAX\\IN\\";
    TheSettings.SysopName = "The Sysop";
    TheSettings.BbsName = "North Node";
    TheSettings.Address = NetAddress{};  // no MSGID line

    entry_.HeaderLine1 = "header one";
    entry_.HeaderLine2 = "header two";
    FaxCall call;
    call.RemoteId = "+1 555 0100";
    entry_.EntryLine = FaxLogLine(call);
    entry_.FileName = "FAX0001.FAX";
    entry_.RemoteId = "+1 555 0100";  // a short log line: no trailing blanks
    entry_.Status = "FINISHED";
    entry_.FaxDate = "05-17";
    entry_.Pages = 3;
    entry_.Density = '*';
  }
  void TearDown() override {
    TheSettings = saved_;
    ActivityLog = savedLog_;
  }

  std::string Header() const {
    testing::MsgHeader h;
    h.FromName = "TARNWELL v1.00";
    h.ToName = "The Sysop";
    h.Subject = "C:\\FAX\\IN\\FAX0001.FAX";
    h.DateTimeText = "07 Mar 95  09:05:02";
    h.MsgDateStamp = testing::PackDos(1995, 3, 7, 9, 5, 0);
    h.WriteStamp = testing::PackDos(1995, 3, 7, 9, 5, 2);
    h.Attributes = testing::kAttrLocal | testing::kAttrFileAttached;
    return LayOutHeader(h);
  }

  std::string PostingLine() const { return "\xFE Posting Netmail Message in: " + netmail_ + "/"; }

  testing::ScratchDir dir_;
  testing::TestPlatform platform_;
  std::string netmail_;
  Settings saved_;
  ActivityLogState savedLog_;
  FaxLogEntry entry_;
};

TEST_F(CoverTest, BuiltinLayoutWithoutAddressStartsWithThePidLine) {
  ASSERT_TRUE(PostBuiltinCover(entry_));

  const std::string body =
      kPid + kFlags + MsgLine("") +
      MsgLine(std::string(26, ' ') + "I N C O M I N G   F A X" + std::string(27, ' ')) +
      MsgLine("") +
      // "Fax From: +1 555 0100" is 21 characters: 27 blanks in front, 28 behind.
      MsgLine(std::string(27, ' ') + "Fax From: +1 555 0100" + std::string(28, ' ')) + MsgLine("") +
      MsgLine("header one") + MsgLine("header two") + MsgLine(entry_.EntryLine.str());
  EXPECT_EQ(testing::ListDir(netmail_), (std::vector<std::string>{"2.msg"}));
  EXPECT_EQ(ReadFileBytes(netmail_ + "/2.msg"), Header() + body);
  EXPECT_EQ(platform_.Events, (std::vector<std::string>{PostingLine()}));
}

TEST_F(CoverTest, TemplateLinesBecomeBodyLines) {
  struct Case {
    std::string name, templateBytes, bodyAfterKludges;
  };
  const Case cases[] = {
      {"no lines", "", ""},
      {"empty lines give nothing, a blank gives a blank", "\r\n\r\n \r\n\r\n", MsgLine(" ")},
      {"tokens and a statement", "@sysopname@ @padR(4,\"@numpages@\")\r\n@FAXDATE@ @faxdate@",
       MsgLine("The Sysop    3") + MsgLine("@FAXDATE@ 05-17")},
      {"a statement that leaves nothing", "@padX(,\"\")\r\n", MsgLine("")},
      // Lines that end in a line feed alone, as written on this host.
      {"line feeds alone", "one\ntwo\n", MsgLine("one") + MsgLine("two")},
  };
  int number = 2;
  for (const Case& c : cases) {
    testing::WriteFileBytes(dir_ / "cover.tpl", c.templateBytes);
    TheSettings.CoverPageTemplate = dir_ / "cover.tpl";
    ASSERT_TRUE(PostTemplateCover(entry_)) << c.name;
    const std::string file = netmail_ + "/" + std::to_string(number++) + ".msg";
    EXPECT_EQ(ReadFileBytes(file), Header() + kPid + kFlags + c.bodyAfterKludges) << c.name;
  }
  EXPECT_EQ(testing::ListDir(netmail_).size(), std::size(cases));
}

TEST_F(CoverTest, UnwritableMessageIsReportedAndTheCallReturns) {
  TheSettings.NetmailPath = dir_ / "missing/";
  testing::WriteFileBytes(dir_ / "cover.tpl", "@sysopname@\r\n");
  TheSettings.CoverPageTemplate = dir_ / "cover.tpl";
  const std::vector<std::string> expected = {
      "\xFE Posting Netmail Message in: " + dir_ / "missing/", "<c12>",
      "\xFE ERROR: Could not write message", "<c7>"};

  EXPECT_FALSE(PostBuiltinCover(entry_));
  EXPECT_EQ(platform_.Events, expected);
  platform_.Events.clear();
  EXPECT_FALSE(PostTemplateCover(entry_));
  EXPECT_EQ(platform_.Events, expected);
  EXPECT_EQ(testing::ListDir(dir_.Path()), (std::vector<std::string>{"cover.tpl", "netmail"}));
}

TEST_F(CoverTest, MissingTemplateStopsBeforeAnyMessageIsStarted) {
  ActivityLog.LogFile = dir_ / "run.log";
  TheSettings.CoverPageTemplate = dir_ / "none.tpl";
  int exitCode = -1;
  try {
    static_cast<void>(PostTemplateCover(entry_));
  } catch (const ProcessExit& e) {
    exitCode = e.Code;
  }

  EXPECT_EQ(exitCode, 0);
  const std::string tpl = dir_ / "none.tpl";
  EXPECT_EQ(platform_.Events,
            (std::vector<std::string>{PostingLine(), "<c12>", "\xFE Could Not Open: " + tpl, "<c7>",
                                      std::string(kDownLineSmall)}));
  EXPECT_EQ(ReadFileBytes(dir_ / "run.log"), "# 09:05:03  Posting Netmail Message in: " + netmail_ +
                                                 "/\r\n" + "# 09:05:03  Could Not Open: " + tpl +
                                                 "\r\n" + "# 09:05:03  TARNWELL v1.00 Down.\r\n");
  EXPECT_TRUE(testing::ListDir(netmail_).empty());
}

}  // namespace
}  // namespace tarnwell
