// SPDX-License-Identifier: GPL-2.0-or-later
// The writer's side of the receive log: the fax line as the pass reads it back, and the
// append under the log's lock, with the log created, found empty, renamed over while
// the lock was awaited, or failing mid-write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/doserror.h"
#include "receivelog/append.h"
#include "receivelog/columns.h"
#include "support/strutil.h"
#include "testlib/lock_holder.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::Op;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

const std::string kHeaders =
    std::string(kReceiveLogHeader1) + "\r\n" + std::string(kReceiveLogHeader2) + "\r\n";

// A fax whose values all fit their columns. Tests change single fields of it, so a name reported
// as cut comes from the changed field.
ReceivedFax SampleFax() {
  ReceivedFax fax;
  fax.Month = 3;
  fax.Day = 7;
  fax.Hour = 8;
  fax.Minute = 41;
  // 72 seconds are 1 minute and 12 seconds, shown as 01:12.
  fax.TransferSeconds = 72;
  fax.FileSize = 48213;
  fax.BitRate = 14400;
  fax.Fine = true;
  fax.FileName = "FAX00001.TIF";
  fax.RemoteId = "+1 555 0142";
  fax.Pages = 3;
  return fax;
}

// A fresh entry for each line matters: the parser can keep the density flag of an earlier line,
// which would hide a missing one here.
FaxLogEntry Parsed(const Text& line) {
  FaxLogEntry entry;
  ParseFaxLine(line, entry);
  return entry;
}

TEST(ReceiveLogLine, ReadsBackAsThePassReadsIt) {
  InitUpperCaseTable();
  std::vector<std::string> cut;
  const Text line = FormatReceiveLogLine(SampleFax(), cut);
  EXPECT_EQ(line,
            "03-07 08:41 01:12   48213 14400*FAX00001.TIF +1 555 0142            3  FINISHED");
  EXPECT_EQ(line.size(), 79u);
  EXPECT_TRUE(cut.empty());
  const FaxLogEntry entry = Parsed(line);
  EXPECT_EQ(entry.FaxDate, "03-07");
  EXPECT_EQ(entry.FaxTime, "08:41");
  EXPECT_EQ(entry.TransferTime, "01:12");
  EXPECT_EQ(entry.FileSize, 48213);
  EXPECT_EQ(entry.BaudRate, 14400);
  EXPECT_EQ(entry.Density, '*');
  EXPECT_EQ(entry.FileName, "FAX00001.TIF");
  EXPECT_EQ(entry.RemoteId, "+1 555 0142         ");
  EXPECT_EQ(entry.Pages, 3);
  EXPECT_EQ(AsciiUpperCase(entry.Status), "FINISHED");
}

TEST(ReceiveLogLine, DensityFlagAndValuesTooWideForTheirColumns) {
  struct Case {
    bool Fine, TwoD;
    char Flag;
  };
  for (const Case c : {Case{false, false, ' '}, Case{true, false, '*'}, Case{false, true, '%'},
                       Case{true, true, '#'}}) {
    ReceivedFax fax = SampleFax();
    fax.Fine = c.Fine;
    fax.TwoDimensional = c.TwoD;
    std::vector<std::string> cut;
    EXPECT_EQ(Parsed(FormatReceiveLogLine(fax, cut)).Density, c.Flag);
  }

  ReceivedFax wide = SampleFax();
  wide.TransferSeconds = 100 * 60;  // 100:00
  wide.FileSize = 20000000;
  wide.BitRate = 123456;
  wide.Pages = 1000;
  wide.RemoteId = "A station id of thirty characters";
  std::vector<std::string> cut;
  const Text line = FormatReceiveLogLine(wide, cut);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(cut, (std::vector<std::string>{"transfer time", "size", "rate", "sender", "pages"}));
  const FaxLogEntry entry = Parsed(line);
  EXPECT_EQ(entry.TransferTime, "99:59");
  EXPECT_EQ(entry.FileSize, 0xFFFFFF);
  EXPECT_EQ(entry.Pages, 999);
  EXPECT_EQ(entry.RemoteId, "A station id of thir");
  EXPECT_EQ(AsciiUpperCase(entry.Status), "FINISHED");

  // The transfer time's column holds up to 99:59; a longer time shows that, not its
  // first five characters.
  struct Time {
    std::uint32_t Seconds;
    const char* Shown;
    bool Cut;
  };
  for (const Time t :
       {Time{5999, "99:59", false}, Time{6000, "99:59", true}, Time{600000, "99:59", true},
        Time{4294967295u, "99:59", true}, Time{61, "01:01", false}}) {
    ReceivedFax fax = SampleFax();
    fax.TransferSeconds = t.Seconds;
    std::vector<std::string> timeCut;
    EXPECT_EQ(Parsed(FormatReceiveLogLine(fax, timeCut)).TransferTime, t.Shown) << t.Seconds;
    EXPECT_EQ(timeCut,
              t.Cut ? std::vector<std::string>{"transfer time"} : std::vector<std::string>{})
        << t.Seconds;
  }

  // A size too wide for the column's seven digits is written in hexadecimal, as the
  // pass reads a "$" number, so that it reads back true up to the largest it holds.
  struct Size {
    std::int64_t Bytes;
    const char* Column;
    std::int32_t Read;
    bool Cut;
  };
  for (const Size z :
       {Size{9999999, "9999999", 9999999, false}, Size{10000000, "$989680", 10000000, false},
        Size{15800000, "$F116C0", 15800000, false}, Size{0xFFFFFF, "$FFFFFF", 0xFFFFFF, false},
        Size{0x1000000, "$FFFFFF", 0xFFFFFF, true}, Size{0, "      0", 0, false}}) {
    ReceivedFax fax = SampleFax();
    fax.FileSize = z.Bytes;
    std::vector<std::string> sizeCut;
    const Text line = FormatReceiveLogLine(fax, sizeCut);
    EXPECT_EQ(line.view().substr(18, 7), z.Column) << z.Bytes;
    EXPECT_EQ(Parsed(line).FileSize, z.Read) << z.Bytes;
    EXPECT_EQ(sizeCut, z.Cut ? std::vector<std::string>{"size"} : std::vector<std::string>{})
        << z.Bytes;
  }
}

TEST(ReceiveLogLine, NoSenderIdCanEndTheLineOrForgeOne) {
  ReceivedFax fax = SampleFax();
  // CR and LF each turn into a blank, so the 20 characters kept are "X", two blanks and "03-07
  // 08:41 01:12". The rest of the forged line falls off at the column's end.
  fax.RemoteId = "X\r\n03-07 08:41 01:12   48213 14400*FAKE.TIF     forged     1  FINISHED\x1A\x7F";
  std::vector<std::string> cut;
  const Text line = FormatReceiveLogLine(fax, cut);
  EXPECT_EQ(line.size(), 79u);
  // The cast keeps bytes above 127 from comparing as negative numbers where char is signed.
  for (char c : line.view()) EXPECT_GE(static_cast<unsigned char>(c), 32u) << line.view();
  EXPECT_EQ(Parsed(line).RemoteId, "X  03-07 08:41 01:12");
  EXPECT_EQ(Parsed(line).FileName, "FAX00001.TIF");
}

// Each test gets its own folder, and the log does not exist until something creates it. dir must
// stay declared before log, since members are initialised in that order and log's path is built
// from dir.
class ReceiveLogAppend : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string log = dir / "FAXIN.LOG";
};

TEST_F(ReceiveLogAppend, CreatesTheLogWithItsHeadersAndAppendsAfterALineWithoutItsEnd) {
  ASSERT_EQ(AppendReceiveLogLine(log, "first"), dos::kOk);
  ASSERT_EQ(AppendReceiveLogLine(log, "second"), dos::kOk);
  EXPECT_EQ(ReadFileBytes(log), kHeaders + "first\r\nsecond\r\n");

  WriteFileBytes(log, "");  // found empty: it gets its headers too
  ASSERT_EQ(AppendReceiveLogLine(log, "third"), dos::kOk);
  EXPECT_EQ(ReadFileBytes(log), kHeaders + "third\r\n");

  // The unfinished line is closed with CR LF first; otherwise both texts would run together as one
  // line.
  WriteFileBytes(log, kHeaders + "cut short");
  ASSERT_EQ(AppendReceiveLogLine(log, "fourth"), dos::kOk);
  EXPECT_EQ(ReadFileBytes(log), kHeaders + "cut short\r\nfourth\r\n");
}

// A log that ends in a byte 26, as DOS programs end their text files, gets the line in
// place of that byte: left before the line, the byte would end every reading there.
TEST_F(ReceiveLogAppend, WritesInPlaceOfATrailingByte26) {
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"after a whole line", kHeaders + "earlier\r\n\x1A", kHeaders + "earlier\r\nmine\r\n"},
      {"after a line without its end", kHeaders + "earlier\x1A", kHeaders + "earlier\r\nmine\r\n"},
      {"a log of only the byte", "\x1A", kHeaders + "mine\r\n"},
      {"one inside the log stays", kHeaders + "a\x1A\r\n", kHeaders + "a\x1A\r\nmine\r\n"},
  };
  // Taking the byte away can leave a file with other needs: "earlier" without its end needs a CR
  // LF first, and a log of nothing but the byte becomes empty and needs its headers. A byte 26
  // that is not the last byte stays untouched.
  for (const Case& c : cases) {
    WriteFileBytes(log, c.before);
    ASSERT_EQ(AppendReceiveLogLine(log, "mine"), dos::kOk) << c.what;
    EXPECT_EQ(ReadFileBytes(log), c.after) << c.what;
  }
  // A failed write takes back its own bytes; the log reads as it did, without the mark.
  WriteFileBytes(log, kHeaders + "earlier\r\n\x1A");
  TestPlatform host;
  // The host is not passed to the append; it takes effect by existing. It is created after the
  // loop, so the cases above run without it.
  host.FailAt(Op::Write, 1, dos::kDiskFull);
  EXPECT_EQ(AppendReceiveLogLine(log, "lost"), dos::kDiskFull);
  EXPECT_EQ(ReadFileBytes(log), kHeaders + "earlier\r\n");
}

TEST_F(ReceiveLogAppend, WaitsForTheLockAndFollowsALogRenamedOverMeanwhile) {
  WriteFileBytes(log, kHeaders);
  {
    testing::LockHolder holder(log, 0, 0, 300, /*ofd=*/true);
    ASSERT_TRUE(holder.Locked());
    TestPlatform host;
    host.RealSleep = true;
    // While this writer waits, the pass puts a new log in place of the locked one.
    bool swapped = false;
    // The hook runs ahead of the platform call, and returning kOk lets that call go on. The swap
    // is tied to the SameFile check, so the writer finds another file under the log's name than
    // the one it opened. The flag limits this to one swap; without it each later check would meet
    // a new file again.
    host.BeforeCall = [&](Op op) -> std::uint16_t {
      if (op == Op::SameFile && !swapped) {
        swapped = true;
        WriteFileBytes(dir / "new.log", kHeaders + "kept\r\n");
        // The rename replaces the name, not the opened file. A writer that kept its old handle
        // would add its line to a file no longer reachable as the log.
        std::rename((dir / "new.log").c_str(), log.c_str());
      }
      return dos::kOk;
    };
    ASSERT_EQ(AppendReceiveLogLine(log, "mine"), dos::kOk);
    EXPECT_GT(host.SleptMilliseconds, 0u);
    // Without this the test could pass with no swap at all, if the writer never asked whether the
    // file was still the same.
    EXPECT_TRUE(swapped);
  }
  // "kept" exists in the new log alone, so finding both lines together shows that the append
  // followed the name.
  EXPECT_EQ(ReadFileBytes(log), kHeaders + "kept\r\nmine\r\n");
}

TEST_F(ReceiveLogAppend, AFailedWriteOrFlushLeavesTheLogAsItWas) {
  // The two failures leave different work behind: when the flush fails, the line has already been
  // written and must be taken off again. Each round has its own host, so the count of calls starts
  // afresh.
  for (Op op : {Op::Write, Op::Sync}) {
    WriteFileBytes(log, kHeaders + "earlier\r\n");
    TestPlatform host;
    host.FailAt(op, 1, dos::kDiskFull);
    EXPECT_EQ(AppendReceiveLogLine(log, "lost"), dos::kDiskFull);
    EXPECT_EQ(ReadFileBytes(log), kHeaders + "earlier\r\n");
  }
  TestPlatform host;
  // The append creates a missing log but not a missing folder.
  EXPECT_EQ(AppendReceiveLogLine(dir / "missing/FAXIN.LOG", "x"), dos::kPathNotFound);
}

}  // namespace
}  // namespace tarnwell
