// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file: keyword rules and the two stops of the reader.
#include "run/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "activitylog/activitylog.h"
#include "msgarea/netaddress.h"
#include "run/settings.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::ProcessExit;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

constexpr platform::LocalDateTime kTuesdayMorning{1995, 3, 7, 2, 9, 5, 3, 0};

// Reads text as the configuration file, after the start values (and an /L name, when
// given) are in place.
void ReadText(const ScratchDir& dir, const std::string& text, const std::string& logFile = "") {
  ApplyDefaults();
  ActivityLog.LogFile = logFile;
  WriteFileBytes(dir / "TARNWELL.CFG", text);
  ReadConfiguration(dir / "TARNWELL.CFG");
}

NetAddress Addr(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
  return NetAddress{zone, net, node, point};
}

TEST(ReadConfiguration, KeywordRules) {
  TestPlatform host;
  ScratchDir dir;
  const std::string longPath(128, 'p');
  struct Case {
    std::string text;
    std::function<void()> check;
    std::string logFile = "";
  };
  const Case cases[] = {
      {"",
       [] {
         EXPECT_EQ(TheSettings.FaxInLog, "");
         EXPECT_EQ(TheSettings.ConfigFile, "TARNWELL.CFG");
         EXPECT_EQ(TheSettings.LogStyle, LogStyle::FD);
         EXPECT_FALSE(TheSettings.UseMlHistory);
         EXPECT_TRUE(TheSettings.Address.IsZero());
         EXPECT_EQ(ActivityLog.LogFile, "");
       }},
      {"fax_inbound c:\\fax\r\n", [] { EXPECT_EQ(TheSettings.FaxInbound, "c:\\fax\\"); }},
      {"NETMAIL_PATH C:\r\n", [] { EXPECT_EQ(TheSettings.NetmailPath, "C:"); }},
      {"NETMAIL_PATH /var/spool/netmail\r\n",
       [] { EXPECT_EQ(TheSettings.NetmailPath, "/var/spool/netmail/"); }},
      {"FD_PATH C:\\FD\\\r\nFD_PATH\r\n", [] { EXPECT_EQ(TheSettings.FdPath, ""); }},
      {"FAX_INBOUND " + longPath + "\r\n",
       [&] { EXPECT_EQ(TheSettings.FaxInbound, longPath); }},  // the separator is cut off again
      {"SYSOP_NAME   John  Q Public   \r\n",
       [] { EXPECT_EQ(TheSettings.SysopName, "John  Q Public   "); }},
      {"BBSNAME " + std::string(50, 'b') + "\r\n",
       [] { EXPECT_EQ(TheSettings.BbsName, std::string(40, 'b')); }},
      {"SYSOP_NAME Old\r\nSYSOP_NAME\r\nBBSNAME   \r\n",
       [] {
         EXPECT_EQ(TheSettings.SysopName, "");
         EXPECT_EQ(TheSettings.BbsName, "");
       }},
      {"FAXIN_LOG C:\\My Faxes\\fax.log\r\n", [] { EXPECT_EQ(TheSettings.FaxInLog, "C:\\My"); }},
      {"FAXIN_LOG\tC:\\FAX.LOG\r\n;FAXIN_LOG C:\\A.LOG\r\n",
       [] { EXPECT_EQ(TheSettings.FaxInLog, ""); }},
      {"  Faxin_Log a.log\r\nFAXIN_LOG b.log\r\n",
       [] { EXPECT_EQ(TheSettings.FaxInLog, "b.log"); }},
      {"COVERPAGE_TEMPLATE cover.tpl extra words\r\n",
       [] { EXPECT_EQ(TheSettings.CoverPageTemplate, "cover.tpl"); }},
      {"LOG_FILE first.log\r\nLOG_FILE second.log\r\n",
       [] {
         EXPECT_EQ(ActivityLog.LogFile, "first.log");
         EXPECT_EQ(PlaceOf("LOG_FILE").Line, 1u);  // where the setting came from
       }},
      {"LOG_FILE first.log\r\n",
       [&] {
         EXPECT_EQ(ActivityLog.LogFile, dir / "switch.log");
         EXPECT_EQ(PlaceOf("LOG_FILE").Line, 0u);
       },
       dir / "switch.log"},
      {"LOG_TYPE bink\r\n", [] { EXPECT_EQ(TheSettings.LogStyle, LogStyle::BINK); }},
      {"LOG_TYPE DBRIDGE\r\nLOG_TYPE XYZ\r\nLOG_TYPE\r\n",
       [] { EXPECT_EQ(TheSettings.LogStyle, LogStyle::DBRIDGE); }},
      {"LOG_TYPE quick\r\n", [] { EXPECT_EQ(TheSettings.LogStyle, LogStyle::QUICK); }},
      {"LOG_TYPE QUICK\r\nLOG_TYPE fd\r\n", [] { EXPECT_EQ(TheSettings.LogStyle, LogStyle::FD); }},
      {"USE_ML_HISTORY\r\nUSE_ML_HISTORY no\r\n", [] { EXPECT_TRUE(TheSettings.UseMlHistory); }},
      {"ADDRESS 2:250/100.7\r\nADDRESS 101\r\n",
       [] { EXPECT_EQ(TheSettings.Address, Addr(2, 250, 101, 0)); }},
      {"ADDRESS 2:250/100.7\r\nADDRESS\r\n",
       [] { EXPECT_EQ(TheSettings.Address, Addr(2, 250, 100, 0)); }},
      {"ADDRESS  2 : 250 / 100 . 7 \r\n",
       [] { EXPECT_EQ(TheSettings.Address, Addr(2, 250, 100, 7)); }},
      // The rest of a line beyond 255 characters is skipped, not read as a line.
      {std::string(255, 'x') + "FAXIN_LOG a.log\r\nBBSNAME next\r\n",
       [] {
         EXPECT_EQ(TheSettings.FaxInLog, "");
         EXPECT_EQ(TheSettings.BbsName, "next");
       }},
      {"FAXIN_LOG lf.log\nBBSNAME cr\rSYSOP_NAME crlf\r\n",
       [] {
         EXPECT_EQ(TheSettings.FaxInLog, "lf.log");
         EXPECT_EQ(TheSettings.BbsName, "cr");
         EXPECT_EQ(TheSettings.SysopName, "crlf");
       }},
      {"FAXIN_LOG a.log\r\n\x1A"
       "BBSNAME after\r\n",
       [] {
         EXPECT_EQ(TheSettings.FaxInLog, "a.log");
         EXPECT_EQ(TheSettings.BbsName, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    ReadText(dir, c.text, c.logFile);
    c.check();
  }
  // Nothing but the announcement reaches the console: bad lines pass silently.
  EXPECT_EQ(host.ConsoleLines.size(), std::size(cases));
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Reading Config File: " + (dir / "TARNWELL.CFG"));
}

TEST(ReadConfiguration, UnopenableFileStopsWithExitCode1) {
  TestPlatform host;
  host.FixedNow = kTuesdayMorning;
  ScratchDir dir;
  std::string expectedLog;
  for (const std::string& path : {dir / "missing.cfg", dir.Path(), std::string()}) {
    SCOPED_TRACE(path);
    ApplyDefaults();
    ActivityLog.LogFile = dir / "run.log";  // as an /L switch would
    host.Events.clear();
    try {
      ReadConfiguration(path);
      FAIL() << "returned";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.Code, 1);
    }
    const std::vector<std::string> expected = {
        "\xFE Reading Config File: " + path, "<c12>", "\xFE ERROR: Could not open: " + path, "<c7>",
        "\xFE TARNWELL v1.00 Down.",
    };
    EXPECT_EQ(host.Events, expected);
    expectedLog += "# 09:05:03  Reading Config File: " + path +
                   "\r\n# 09:05:03  ERROR: Could not open: " + path +
                   "\r\n# 09:05:03  TARNWELL v1.00 Down.\r\n";
  }
  EXPECT_EQ(ReadFileBytes(dir / "run.log"), expectedLog);
}

// The lines read before a failed read have taken effect: the stop is logged to the
// configured file in the configured style.
TEST(ReadConfiguration, ReadFailureStopsWithTheSettingsReadSoFar) {
  TestPlatform host;
  host.FixedNow = kTuesdayMorning;
  ScratchDir dir;
  std::string text = "LOG_FILE " + (dir / "run.log") + "\r\nLOG_TYPE BINK\r\n";
  while (text.size() < 5000) text += ";" + std::string(198, '-') + "\r\n";
  // The reader's second block starts inside a line, so that line's read is the one
  // that fails.
  ASSERT_NE(text.substr(4094, 2), "\r\n");
  WriteFileBytes(dir / "big.cfg", text);
  ApplyDefaults();
  host.FailAt(testing::Op::Read, 2, 30);
  try {
    ReadConfiguration(dir / "big.cfg");
    FAIL() << "returned";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.Code, 1);
  }
  const std::string path = dir / "big.cfg";
  ASSERT_GE(host.ConsoleLines.size(), 2u);
  EXPECT_EQ(host.ConsoleLines[host.ConsoleLines.size() - 2],
            "\xFE ERROR: Could not read from: " + path);
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE TARNWELL v1.00 Down.");
  EXPECT_EQ(ReadFileBytes(dir / "run.log"),
            "> 07-Mar 09:05:03 TARNWELL ERROR: Could not read from: " + path +
                "\r\n> 07-Mar 09:05:03 TARNWELL TARNWELL v1.00 Down.\r\n");
}

// INCLUDE reads the lines of another file at its place: a relative path from the
// including file's folder, nested a bounded depth; a file it cannot read stops the run
// naming that file and the INCLUDE's line. A byte-order mark hides no keyword.
TEST(ReadConfiguration, IncludeReadsTheNamedFileInPlace) {
  TestPlatform host;
  ScratchDir dir;
  std::filesystem::create_directories(dir / "etc/site");
  WriteFileBytes(dir / "etc/site/site.cfg",
                 "\xEF\xBB\xBFSYSOP_NAME Site Sysop\nINCLUDE ../deep.cfg\n");
  WriteFileBytes(dir / "etc/deep.cfg", "BBSNAME Deep\r\n");
  WriteFileBytes(dir / "etc/self.cfg", "INCLUDE self.cfg\n");
  const std::string main = dir / "etc/main.cfg";
  struct Case {
    std::string text;
    int exit;  // -1: read whole
    std::string stop;
    std::string sysop, bbs;
  };
  const std::string named = ", named by INCLUDE in " + main + " line 2";
  const Case cases[] = {
      {"SYSOP_NAME First\nINCLUDE site/site.cfg\nBBSNAME Last\n", -1, "", "Site Sysop", "Last"},
      {"SYSOP_NAME First\ninclude " + (dir / "etc/deep.cfg") + "\n", -1, "", "First", "Deep"},
      {"SYSOP_NAME First\nINCLUDE missing.cfg\n", 1,
       "Could not open: " + (dir / "etc/missing.cfg") + named, "", ""},
      {"SYSOP_NAME First\nINCLUDE\n", 1, "INCLUDE names no file" + named, "", ""},
      {"\nINCLUDE self.cfg\n", 1,
       "INCLUDE nested more than 8 files deep: " + (dir / "etc/self.cfg") +
           ", named by INCLUDE in " + (dir / "etc/self.cfg") + " line 1",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ApplyDefaults();
    WriteFileBytes(main, c.text);
    host.ConsoleLines.clear();
    int exit = -1;
    try {
      ReadConfiguration(main);
    } catch (const ProcessExit& e) {
      exit = e.Code;
    }
    EXPECT_EQ(exit, c.exit);
    if (c.exit < 0) {
      EXPECT_EQ(TheSettings.SysopName, c.sysop);
      EXPECT_EQ(TheSettings.BbsName, c.bbs);
    } else {
      ASSERT_EQ(host.ConsoleLines.size(), 3u);
      EXPECT_EQ(host.ConsoleLines[1], "\xFE ERROR: " + c.stop);
    }
  }
}

TEST(ReadConfiguration, FailedCloseIsARuntimeError) {
  TestPlatform host;
  ScratchDir dir;
  host.FailAt(testing::Op::Close, 1, 6);
  try {
    ReadText(dir, "FAXIN_LOG a.log\r\n");
    FAIL() << "returned";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.Code, 6);
  }
  EXPECT_EQ(host.ErrorLines, std::vector<std::string>{"Runtime error 6"});
}

}  // namespace
}  // namespace tarnwell
