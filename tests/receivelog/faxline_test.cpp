// SPDX-License-Identifier: GPL-2.0-or-later
// Splitting a receive-log line into its fixed columns.
#include <gtest/gtest.h>

#include <string>

#include "receivelog/columns.h"
#include "support/strutil.h"
#include "testlib/fax_fixture.h"

namespace tarnwell {
namespace {

using testing::FaxLine;
using testing::FaxLineFields;

TEST(ParseFaxLine, TakesEveryFieldFromItsColumns) {
  FaxLineFields f{"03/07", "09:01",       "01:12",       "45678", "14400",
                  'F',     "FAX0001.FAX", "+1 555 0100", "3",     "FINISHED"};
  const std::string line = FaxLine(f);
  ASSERT_EQ(line.size(), 79u);

  FaxLogEntry entry;
  entry.HeaderLine1 = "kept";
  ParseFaxLine(line, entry);
  EXPECT_EQ(entry.FaxDate, "03/07");
  EXPECT_EQ(entry.FaxTime, "09:01");
  EXPECT_EQ(entry.TransferTime, "01:12");
  EXPECT_EQ(entry.FileSize, 45678);
  EXPECT_EQ(entry.BaudRate, 14400);
  EXPECT_EQ(entry.Density, 'F');
  EXPECT_EQ(entry.FileName, "FAX0001.FAX");           // the blank after it is stripped
  EXPECT_EQ(entry.RemoteId, "+1 555 0100         ");  // unchanged, 20 characters
  EXPECT_EQ(entry.Pages, 3);
  EXPECT_EQ(entry.Status, "FINISHED");
  EXPECT_EQ(entry.EntryLine, line);
  EXPECT_EQ(entry.HeaderLine1, "kept");
}

TEST(ParseFaxLine, NumberColumnsThatDoNotConvertHoldTheErrorPosition) {
  struct Case {
    std::string baud, pages, size;
    std::int16_t baudRate, pageCount;
    std::int32_t fileSize;
  };
  const Case cases[] = {
      {"14400", "  3", "45678", 14400, 3, 45678},
      {"33600", "  1", "      0", -31936, 1, 0},   // only the low 16 bits of 33600
      {"     ", "   ", "       ", 1, 1, 1},        // blank columns give position 1
      {" 96x0", "1x5", "  12a45", 4, 2, 5},        // position of the first bad character
      {"$3840", "0x2", "000100H", 14400, 2, 256},  // the hexadecimal forms
      {"   -1", " +7", "-000001", -1, 7, -1},
  };
  for (const Case& c : cases) {
    FaxLineFields f;
    f.Baud = c.baud;
    f.Pages = c.pages;
    f.Size = c.size;
    FaxLogEntry entry;
    ParseFaxLine(FaxLine(f), entry);
    EXPECT_EQ(entry.BaudRate, c.baudRate) << "baud " << c.baud;
    EXPECT_EQ(entry.Pages, c.pageCount) << "pages " << c.pages;
    EXPECT_EQ(entry.FileSize, c.fileSize) << "size " << c.size;
  }
}

// One entry is reused for the calls below, so the test also shows which values a shorter line
// replaces and which it leaves standing.
TEST(ParseFaxLine, ShortLinesYieldWhatTheirColumnsHold) {
  FaxLogEntry entry;
  FaxLineFields fields;
  fields.Density = 'F';
  fields.Baud = "14400";
  ParseFaxLine(FaxLine(fields), entry);
  ASSERT_EQ(entry.Density, 'F');

  // 32 characters end just before the file name: the density flag is kept from the
  // previous line, every later column is empty.
  const std::string shortLine = FaxLine(fields).substr(0, 32);
  ParseFaxLine(shortLine, entry);
  EXPECT_EQ(entry.Density, 'F');
  EXPECT_EQ(entry.BaudRate, 14400);
  EXPECT_EQ(entry.FileName, "");
  EXPECT_EQ(entry.RemoteId, "");
  // An empty number column converts like a blank one, so it gives error position 1, not 0.
  EXPECT_EQ(entry.Pages, 1);
  EXPECT_EQ(entry.Status, "");

  // A line that ends inside a column yields the part that is there, here four of the date's five
  // characters.
  ParseFaxLine("03/0", entry);
  EXPECT_EQ(entry.FaxDate, "03/0");
  EXPECT_EQ(entry.FaxTime, "");
  EXPECT_EQ(entry.FileSize, 1);

  ParseFaxLine("", entry);
  EXPECT_EQ(entry.EntryLine, "");
  EXPECT_EQ(entry.Density, 'F');
  EXPECT_EQ(FaxLogEntry{}.Density, ' ');  // before any line reached column 32
}

TEST(ParseFaxLine, StatusRunsToTheEndOfTheLineUntrimmed) {
  struct Case {
    std::string status;
    std::string held;
    bool finished;
  };
  // The status is compared as a whole word after upper-casing, so case does not matter but a
  // trailing blank does. The cut to 20 characters leaves "FINISHED WITH ERRORS", which still
  // differs from "FINISHED".
  const Case cases[] = {
      {"FINISHED", "FINISHED", true},
      {"finished", "finished", true},
      {"FiNiShEd", "FiNiShEd", true},
      {"FINISHED ", "FINISHED ", false},  // one character more than 79
      {"FAILED", "FAILED", false},
      {"FINISHED WITH ERRORS AT PAGE 2", "FINISHED WITH ERRORS", false},  // cut to 20
  };
  for (const Case& c : cases) {
    FaxLineFields f;
    f.Status = c.status;
    FaxLogEntry entry;
    ParseFaxLine(FaxLine(f), entry);
    EXPECT_EQ(entry.Status, c.held) << c.status;
    EXPECT_EQ(AsciiUpperCase(entry.Status) == "FINISHED", c.finished) << c.status;
  }
}

}  // namespace
}  // namespace tarnwell
