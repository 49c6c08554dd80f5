// SPDX-License-Identifier: GPL-2.0-or-later
// Token filling and pad statements of the template cover page.
#include "coverpage/template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "activitylog/activitylog.h"
#include "run/settings.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::TestPlatform;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

int BadPadReports(const TestPlatform& platform) {
  return static_cast<int>(std::count(platform.ConsoleLines.begin(), platform.ConsoleLines.end(),
                                     std::string(kBadPadStatementConsole)));
}

TEST(LastPos, FindsTheTrueLastOccurrence) {
  struct Case {
    std::string text, line;
    int expected;
  };
  const Case cases[] = {
      {"@pad", "", 0},
      {"@pad", "no statement", 0},
      {"@pad", "x@pad@pad", 6},
      {"@pad", "X@p@padad", 4},  // a removal-based search would answer 6 here
      {"aa", "aaa", 2},
      {"b", "abc", 2},
      {"", "abc", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastPos(c.text, c.line), c.expected) << c.text << " in " << c.line;
  }
}

TEST(Blanks, CountsOnlyCharacter32AtEachEnd) {
  EXPECT_EQ(LeadingBlanks("  ab "), 2);
  EXPECT_EQ(TrailingBlanks("  ab "), 1);
  EXPECT_EQ(LeadingBlanks("\tab"), 0);
  EXPECT_EQ(TrailingBlanks("ab\t"), 0);
  // A text of blanks only counts them at both ends.
  EXPECT_EQ(LeadingBlanks("   "), 3);
  EXPECT_EQ(TrailingBlanks("   "), 3);
  EXPECT_EQ(LeadingBlanks(""), 0);
  EXPECT_EQ(TrailingBlanks(""), 0);
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutSearchingTheValue) {
  const std::string dots(250, '.');
  struct Case {
    std::string line, token, value, expected;
  };
  const Case cases[] = {
      {"a@x@b@x@c", "@x@", "12", "a12b12c"},
      {"@x@", "@x@", "@x@", "@x@"},  // the inserted value is not searched again
      {"@x@x@", "@x@", "y", "yx@"},  // the search goes on behind the value
      {"aaa", "aa", "b", "ba"},
      {"aXa", "a", "aa", "aaXaa"},
      {"", "@x@", "v", ""},
      {"@x@", "", "v", "@x@"},
      {"keep @X@", "@x@", "v", "keep @X@"},
      // Cut at 255 after the insertion; the token pushed out of the line is gone.
      {dots + "@x@@x@", "@x@", "123456789", dots + "12345"},
      {"@x@" + dots + "@x@", "@x@", "ABCDEFGH", "ABCDEFGH" + dots.substr(0, 247)},
  };
  for (const Case& c : cases) {
    Text line(c.line);
    ReplaceAll(line, c.token, c.value);
    EXPECT_EQ(line.str(), c.expected) << c.line << " / " << c.token << " / " << c.value;
  }
}

TEST(ApplyPadStatements, LaysOutEachStatementAndReportsEveryBadCharacter) {
  struct Case {
    std::string line, expected;
    int errors;
  };
  const Case cases[] = {
      {"@padL(8,\"ab\")", "ab" + Blanks(6), 0},
      {"@padR(8,\"ab\")", Blanks(6) + "ab", 0},
      {"@padC(9,\"ab\")", Blanks(3) + "ab" + Blanks(4), 0},
      {"@padl(8,\"ab\")", "ab" + Blanks(6), 0},
      {"@PADL(8,\"ab\")", "@PADL(8,\"ab\")", 0},  // "@pad" is matched in small letters only
      {"@padL(2,\"abcdef\")", "abcdef", 0},       // never cut
      {"@padR(0,\"ab\")", "ab", 0},
      // The padded form of an empty text is all blanks, counted as leading and trailing.
      {"@padL(10,\"\")", Blanks(20), 0},
      {"@padL(10,\"   \")", Blanks(20), 0},
      {"@padL(6,\"  ab\")", Blanks(4) + "ab" + Blanks(2), 0},
      {"@padL(300,\"x\")", "x" + Blanks(43), 0},   // width 300 keeps its low 8 bits: 44
      {"@padL(,\"xy\")", "xy", 0},                 // no digits: width 1
      {"@padR(-5x,\"ab\")", Blanks(3) + "ab", 0},  // signs and letters in a width are ignored
      {"@padR(1)0,\"x\")", Blanks(9) + "x", 1},
      {"@padR(\")4,\"ab\")", Blanks(2) + "ab", 2},
      {"@padR(4,\"a)b\")", Blanks(2) + "ab", 1},
      // A blank after the comma is skipped as the opening quote; the real quote then
      // ends an empty text and the "a" goes as the closing bracket.
      {"@padR(10, \"abc\")", Blanks(20) + "bc\")", 0},
      {"@padR(4,\"ab\"Ztail", Blanks(2) + "abtail", 0},
      {"@padR(10)rest", Blanks(20), 1},
      {"@padR(5,\"ab", Blanks(3) + "ab", 0},  // no closing quote: to the end of the line
      {"x @padR(5,\"12\")x @padL(5,\"34\")y", "x" + Blanks(4) + "12x 34" + Blanks(3) + "y", 0},
      // The inner statement goes first; the outer one then pads what it left.
      {"@padR(6,\"@padL(3,\"a\")\")", Blanks(5) + "a", 0},
      // Another letter: the text as it is, its own leading blanks counted again.
      {"@padX(6,\"ab\")", "ab", 0},
      {"@padX(6,\"  ab\")", Blanks(4) + "ab", 0},
      {"ab@pad", "ab", 0},
      {"X@p@padad", "X@p", 0},
      {"@padR(255,\"x\")tail", Blanks(254) + "x", 0},  // cut at 255
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    Text line(c.line);
    ApplyPadStatements(line);
    EXPECT_EQ(line.str(), c.expected) << c.line;
    EXPECT_EQ(BadPadReports(platform), c.errors) << c.line;
  }
}

TEST(ApplyPadStatements, ReportsInTheErrorColourAndInTheActivityLog) {
  testing::ScratchDir dir;
  TestPlatform platform;
  ActivityLog.LogFile = dir / "run.log";
  platform.FixedNow = platform::LocalDateTime{1995, 3, 7, 2, 9, 5, 3, 0};
  Text line = "@padR(4,\"a)b\")";
  ApplyPadStatements(line);
  ActivityLog.LogFile.Clear();

  EXPECT_EQ(platform.Events,
            (std::vector<std::string>{"<c12>", std::string(kBadPadStatementConsole), "<c7>"}));
  EXPECT_EQ(testing::ReadFileBytes(dir / "run.log"),
            "# 09:05:03  ERROR: Badly formed pad statement in template file\r\n");
}

class FillTokensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TheSettings;
    TheSettings.SysopName = "The Sysop";
    TheSettings.BbsName = "North Node";
    entry_.FaxDate = "05-17";
    entry_.FaxTime = "13:45";
    entry_.TransferTime = "01:02";
    entry_.RemoteId = "+1 555 0100" + Blanks(9);
    entry_.Density = '*';
    entry_.Pages = 3;
    entry_.FileSize = 48213;
    entry_.BaudRate = 9600;
    entry_.FileName = "FAX0001.FAX";
    entry_.Status = "FINISHED";
  }
  void TearDown() override { TheSettings = saved_; }

  // A template line as it reaches the message.
  std::string Fill(const std::string& templateLine) {
    Text line(templateLine);
    FillTokens(line, entry_);
    ApplyPadStatements(line);
    return line.str();
  }

  TestPlatform platform_;
  Settings saved_;
  FaxLogEntry entry_;
};

TEST_F(FillTokensTest, WorkedExample) {
  struct Case {
    std::string templateLine, expected;
  };
  const Case cases[] = {
      {"Fax for @sysopname@ at @bbsname@", "Fax for The Sysop at North Node"},
      {"From:  @padL(24,\"@remoteid@\")Pages: @padR(4,\"@numpages@\")",
       "From:  +1 555 0100" + Blanks(13) + "Pages: " + Blanks(3) + "3"},
      {"Date:  @faxdate@ @faxtime@ (@transfertime@, @baudrate@ bps, @faxdensity@)",
       "Date:  05-17 13:45 (01:02, 9600 bps, Hi-1D)"},
      {"File:  @filename@, @filesize@ bytes, @faxstatus@",
       "File:  FAX0001.FAX, 48213 bytes, FINISHED"},
      {"@padC(40,\"- @bbsname@ -\")", Blanks(13) + "- North Node -" + Blanks(13)},
      {"@faxdate@ and @faxdate@", "05-17 and 05-17"},
      {"@FAXDATE@ @Faxdate@", "@FAXDATE@ @Faxdate@"},
      {"[@remoteid@]", "[+1 555 0100" + Blanks(9) + "]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(c.templateLine), c.expected) << c.templateLine;
  EXPECT_EQ(Fill(cases[1].templateLine).size(), 42u);
  EXPECT_EQ(BadPadReports(platform_), 0);
}

TEST_F(FillTokensTest, DensityNamesOnlyTheFourFlags) {
  const std::pair<char, std::string> cases[] = {
      {' ', "Lo-1D"}, {'*', "Hi-1D"}, {'%', "Lo-2D"}, {'#', "Hi-2D"}, {'x', "@faxdensity@"},
  };
  for (const auto& [density, expected] : cases) {
    entry_.Density = density;
    EXPECT_EQ(Fill("@faxdensity@"), expected) << density;
  }
}

TEST_F(FillTokensTest, SixteenBitNumbersPrintUnsigned) {
  entry_.Pages = -1;
  entry_.BaudRate = -31936;  // 33600 held in a signed 16-bit field
  entry_.FileSize = -5;
  EXPECT_EQ(Fill("@numpages@ @baudrate@ @filesize@"), "65535 33600 -5");
}

TEST_F(FillTokensTest, ValuesHoldingTokensFollowTheFixedOrder) {
  // A value is never searched for its own token; a later token in it is filled, an
  // earlier one stays.
  TheSettings.SysopName = "A @sysopname@ @filename@ @bbsname@";
  EXPECT_EQ(Fill("@sysopname@!"), "A @sysopname@ FAX0001.FAX @bbsname@!");
}

TEST_F(FillTokensTest, RemoteIdWithStatementCharacters) {
  entry_.RemoteId = "ab)c";
  EXPECT_EQ(Fill("@padL(6,\"@remoteid@\")"), "abc" + Blanks(3));
  EXPECT_EQ(BadPadReports(platform_), 1);
  // A double quote ends the statement's text; the character behind it goes as the bracket.
  entry_.RemoteId = "ab\"cd";
  EXPECT_EQ(Fill("[@padL(6,\"@remoteid@\")]"), "[ab" + Blanks(4) + "d\")]");
}

}  // namespace
}  // namespace tarnwell
