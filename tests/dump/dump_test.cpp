// SPDX-License-Identifier: GPL-2.0-or-later
// The built tarnwell-dump on fixture files made byte by byte: the exact rendering of
// each file kind, and the exit codes and messages of bad usage and unreadable files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::RunBinary;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string DumpBinary() {
  return (std::filesystem::path(TARNWELL_BINARY).parent_path() / "tarnwell-dump").string();
}

RunResult Dump(const ScratchDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.Binary = DumpBinary();
  options.WorkingDir = dir.Path();
  return RunBinary(args, options);
}

std::string Le16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string Le32(std::uint32_t v) {
  return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16));
}
// Text followed by zero bytes up to size.
std::string Padded(const std::string& text, std::size_t size) {
  return text + std::string(size - text.size(), '\0');
}
// A length byte, the text, and zero bytes up to the capacity.
std::string Counted(const std::string& text, std::size_t capacity) {
  return static_cast<char>(text.size()) + Padded(text, capacity);
}
std::string Address(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                    std::uint16_t point) {
  return Le16(zone) + Le16(net) + Le16(node) + Le16(point);
}

struct Header {
  std::string From = "TARNWELL v1.00";
  std::string To = "The Sysop";
  std::string Subject = "C:\\FAX\\IN\\FAX0001.FAX";
  std::string DateText = "07 Mar 95  09:05:02";
  std::uint16_t TimesRead = 0, DestNode = 100, OrigNode = 100, Cost = 0, OrigNet = 250,
                DestNet = 250;
  std::uint32_t Written = 0x1E6748A0;  // 1995-03-07 09:05:00
  std::uint32_t Arrived = 0x1E6748A1;  // 1995-03-07 09:05:02
  std::uint16_t ReplyTo = 0, Attributes = 0x0110, NextReply = 0;
};

std::string HeaderBytes(const Header& h) {
  std::string bytes = Padded(h.From, 36) + Padded(h.To, 36) + Padded(h.Subject, 72) +
                      Padded(h.DateText, 20) + Le16(h.TimesRead) + Le16(h.DestNode) +
                      Le16(h.OrigNode) + Le16(h.Cost) + Le16(h.OrigNet) + Le16(h.DestNet) +
                      Le32(h.Written) + Le32(h.Arrived) + Le16(h.ReplyTo) + Le16(h.Attributes) +
                      Le16(h.NextReply);
  EXPECT_EQ(bytes.size(), 190u);
  return bytes;
}

TEST(DumpMessage, ShowsEveryHeaderFieldThenKludgesAndBodyLines) {
  ScratchDir dir;
  Header h;
  h.To = "J\x81rgen";  // CP437 u-umlaut
  h.TimesRead = 2;
  h.DestNet = 251;
  h.DestNode = 7;
  h.Cost = 3;
  h.ReplyTo = 12;
  h.NextReply = 34;
  const std::string text =
      "\x01INTL 2:251/7 2:250/100\r\x01PID: TARNWELL v1.00\r\r    Fax From: \xFE\r"
      "\x01"
      "FLAGS FAX\rno carriage return";
  WriteFileBytes(dir / "2.msg", HeaderBytes(h) + text);

  RunResult r = Dump(dir, {"2.msg"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stderr, "");
  EXPECT_EQ(r.Stdout,
            "Message header\n"
            "  From:             \"TARNWELL v1.00\"\n"
            "  To:               \"J\xC3\xBCrgen\"\n"
            "  Subject:          \"C:\\FAX\\IN\\FAX0001.FAX\"\n"
            "  Date text:        \"07 Mar 95  09:05:02\"\n"
            "  Times read:       2\n"
            "  Dest net/node:    251/7\n"
            "  Orig net/node:    250/100\n"
            "  Cost:             3\n"
            "  Date written:     1995-03-07 09:05:00  (0x1E6748A0)\n"
            "  Date arrived:     1995-03-07 09:05:02  (0x1E6748A1)\n"
            "  Reply to:         12\n"
            "  Attributes:       0x0110 FileAttached Local\n"
            "  Next reply:       34\n"
            "Kludge lines (3)\n"
            "  ^AINTL 2:251/7 2:250/100\n"
            "  ^APID: TARNWELL v1.00\n"
            "  ^AFLAGS FAX\n"
            "Body lines (3)\n"
            "\n"
            "      Fax From: \xE2\x96\xA0\n"
            "  no carriage return\n"
            "(the last line has no carriage return)\n");
}

TEST(DumpMessage, AttributeBitsByName) {
  struct Case {
    std::uint16_t Bits;
    const char* Shown;
  };
  const Case cases[] = {
      {0x0000, "0x0000"},
      {0x0001, "0x0001 Private"},
      {0x020C, "0x020C Received Sent HoldForPickup"},
      {0xFFFF,
       "0xFFFF Private Crash Received Sent FileAttached InTransit Orphan KillSent Local "
       "HoldForPickup bit10 FileRequest ReturnReceiptRequest IsReturnReceipt AuditRequest "
       "FileUpdateRequest"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    Header h;
    h.Attributes = c.Bits;
    WriteFileBytes(dir / "1.MSG", HeaderBytes(h));
    RunResult r = Dump(dir, {"1.MSG"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Stdout.find(std::string("  Attributes:       ") + c.Shown + "\n"),
              std::string::npos)
        << c.Shown << "\n"
        << r.Stdout;
  }
}

TEST(DumpMessage, FullFieldsZeroStampsControlBytesAndZeroEndedText) {
  ScratchDir dir;
  Header h;
  h.From = std::string(36, 'A');  // no terminating zero byte
  h.Written = 0;
  h.Arrived = 0;
  h.Attributes = 0;
  WriteFileBytes(dir / "5.msg", HeaderBytes(h) + "a\tb\r\nxyz" + std::string(1, '\0') + "junk");

  RunResult r = Dump(dir, {"5.msg"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Stdout.find("  From:             \"" + std::string(36, 'A') + "\"\n"),
            std::string::npos);
  EXPECT_NE(r.Stdout.find("  Date written:     none  (0x00000000)\n"
                          "  Date arrived:     none  (0x00000000)\n"),
            std::string::npos);
  const std::string tail =
      "Kludge lines (0)\n"
      "Body lines (2)\n"
      "  a^Ib\n"
      "  ^Jxyz\n"
      "(the last line has no carriage return)\n"
      "(the text ends at a zero byte at offset 198; 4 bytes follow it)\n";
  ASSERT_GE(r.Stdout.size(), tail.size());
  EXPECT_EQ(r.Stdout.substr(r.Stdout.size() - tail.size()), tail);
}

TEST(DumpHistory, StartRecordCallRecordAndBrokenTail) {
  ScratchDir dir;
  const std::string stamp = Le16(1995) + Le16(3) + Le16(7) + Le16(9) + Le16(5) + Le16(3);
  const std::string start = Padded(stamp, 102);
  const std::string call = stamp + Address(2, 250, 100, 5) + Counted("Fax Transmission", 30) +
                           Counted("+1 555 0100         ", 37) + std::string(1, '\x03') + Le16(3) +
                           Le32(48213) + Le16(0) + Le16(0) + Le16(0);
  ASSERT_EQ(call.size(), 102u);
  const std::string broken = "abc" + std::string(14, '\0') + "\xFF\x01";
  WriteFileBytes(dir / "INB3.HIS", start + call + broken);

  RunResult r = Dump(dir, {"INB3.HIS"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stderr, "");
  EXPECT_EQ(r.Stdout,
            "History file, 223 bytes: 2 records, then 19 bytes of a broken record\n"
            "Record 1 at offset 0 (start record)\n"
            "  Date/time:        1995-03-07 09:05:03\n"
            "  Address:          0:0/0\n"
            "  Call name:        \"\"\n"
            "  Remote id:        \"\"\n"
            "  Task:             0\n"
            "  Transfer time:    0\n"
            "  File size:        0\n"
            "  Zero words:       0 0 0\n"
            "Record 2 at offset 102\n"
            "  Date/time:        1995-03-07 09:05:03\n"
            "  Address:          2:250/100.5\n"
            "  Call name:        \"Fax Transmission\"\n"
            "  Remote id:        \"+1 555 0100         \"\n"
            "  Task:             3\n"
            "  Transfer time:    3\n"
            "  File size:        48213\n"
            "  Zero words:       0 0 0\n"
            "Broken record at offset 204\n"
            "  204: 61 62 63 00 00 00 00 00 00 00 00 00 00 00 00 00  abc.............\n"
            "  220: 00 FF 01                                         ...\n");
}

TEST(DumpHistory, EmptyFileHasNoRecords) {
  ScratchDir dir;
  WriteFileBytes(dir / "inbound.his", "");
  RunResult r = Dump(dir, {"inbound.his"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout, "History file, 0 bytes: 0 records\n");
}

TEST(DumpLastCall, WrittenFieldsThenTheOtherBytesInHex) {
  ScratchDir dir;
  std::string record = Counted("Fax Transmission", 30) + Counted("+1 555 0100         ", 40) +
                       Address(2, 250, 100, 0) + Le32(794566863);
  record += std::string(168 - record.size(), '\0');
  record.replace(100, 4, "ABCD");
  record += Le16(1) + Le16(0) + Le16(0) + Le16(65535) + Le16(0) + Le16(7) + std::string(8, '\0') +
            Le32(3000000000u);
  record += std::string(224 - record.size(), '\0');
  record[200] = '\xFF';
  ASSERT_EQ(record.size(), 224u);
  WriteFileBytes(dir / "LASTCALL.FD", record + "tail!!");

  RunResult r = Dump(dir, {"LASTCALL.FD"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stderr, "");
  const std::string zeroRow =
      " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................\n";
  EXPECT_EQ(r.Stdout,
            "Last-call record\n"
            "  Call name:        \"Fax Transmission\"\n"
            "  Remote id:        \"+1 555 0100         \"\n"
            "  Address:          2:250/100\n"
            "  Call time:        1995-03-07 09:01:03  (794566863)\n"
            "  Counter at 168:   1\n"
            "  Counter at 174:   65535\n"
            "  Counter at 178:   7\n"
            "  Byte total:       3000000000\n"
            "Other bytes\n"
            "   84:" +
                zeroRow +
                "  100: 41 42 43 44 00 00 00 00 00 00 00 00 00 00 00 00  ABCD............\n"
                "  116:" +
                zeroRow + "  132:" + zeroRow + "  148:" + zeroRow +
                "  164: 00 00 00 00                                      ....\n"
                "  170-173: all zero\n"
                "  176-177: all zero\n"
                "  180-187: all zero\n"
                "  192: 00 00 00 00 00 00 00 00 FF 00 00 00 00 00 00 00  ................\n"
                "  208:" +
                zeroRow + "(6 bytes follow the record, not shown)\n");
}

TEST(DumpLastCall, CallTimeBefore1970) {
  ScratchDir dir;
  std::string record(224, '\0');
  record.replace(80, 4, Le32(static_cast<std::uint32_t>(-1)));
  WriteFileBytes(dir / "lastc2.fd", record);
  RunResult r = Dump(dir, {"lastc2.fd"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Stdout.find("  Call time:        1969-12-31 23:59:59  (-1)\n"), std::string::npos)
      << r.Stdout;
}

TEST(DumpFiles, UnreadableFilesExitOneAndTheOthersAreStillShown) {
  ScratchDir dir;
  WriteFileBytes(dir / "short.msg", std::string(189, '\0'));
  WriteFileBytes(dir / "short.fd", std::string(100, '\0'));
  WriteFileBytes(dir / "ok.his", "");
  std::filesystem::create_directory(dir / "folder.msg");
  ASSERT_EQ(::mkfifo((dir / "fifo.his").c_str(), 0666), 0);  // refused at once, never waited on

  RunResult r =
      Dump(dir, {"short.msg", "missing.his", "ok.his", "short.fd", "folder.msg", "fifo.his"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Stdout, "==> ok.his <==\nHistory file, 0 bytes: 0 records\n");
  EXPECT_EQ(
      r.Stderr,
      "tarnwell-dump: short.msg: not a stored message: 189 bytes, less than the 190 of the header\n"
      "tarnwell-dump: missing.his: No such file or directory\n"
      "tarnwell-dump: short.fd: not a last-call file: 100 bytes, less than the 224 of its record\n"
      "tarnwell-dump: folder.msg: Is a directory\n"
      "tarnwell-dump: fifo.his: is a FIFO, not a regular file\n");
}

TEST(DumpFiles, SeveralFilesEachUnderItsName) {
  ScratchDir dir;
  WriteFileBytes(dir / "a.his", "");
  WriteFileBytes(dir / "b.HiS", "");
  RunResult r = Dump(dir, {"a.his", "b.HiS"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout,
            "==> a.his <==\nHistory file, 0 bytes: 0 records\n"
            "\n==> b.HiS <==\nHistory file, 0 bytes: 0 records\n");
}

TEST(DumpFiles, AnOptionOverridesTheName) {
  ScratchDir dir;
  WriteFileBytes(dir / "copy.bin", "");
  WriteFileBytes(dir / "x.msg", "");
  RunResult r = Dump(dir, {"--history", "copy.bin", "x.msg"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout,
            "==> copy.bin <==\nHistory file, 0 bytes: 0 records\n"
            "\n==> x.msg <==\nHistory file, 0 bytes: 0 records\n");
}

TEST(DumpUsage, BadUsageExitsTwoBeforeReadingAnything) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::string hint = "\nTry 'tarnwell-dump --help'.\n";
  const std::vector<Case> cases = {
      {{}, "tarnwell-dump: no file given"},
      {{"--history"}, "tarnwell-dump: no file given"},
      {{"--verbose", "a.msg"}, "tarnwell-dump: unknown option '--verbose'"},
      {{"--msg", "--lastcall", "a.msg"},
       "tarnwell-dump: give only one of --msg, --history and --lastcall"},
      {{"a.msg", "notes.txt"},
       "tarnwell-dump: cannot tell the kind of 'notes.txt' from its name; give --msg, --history or "
       "--lastcall"},
  };
  ScratchDir dir;
  WriteFileBytes(dir / "a.msg", std::string(190, '\0'));
  for (const Case& c : cases) {
    RunResult r = Dump(dir, c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Message;
    EXPECT_EQ(r.Stdout, "") << c.Message;
    EXPECT_EQ(r.Stderr, c.Message + hint);
  }
}

TEST(DumpUsage, HelpGoesToStandardOutput) {
  ScratchDir dir;
  for (const char* option : {"--help", "-h"}) {
    RunResult r = Dump(dir, {"a.msg", option});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stderr, "");
    EXPECT_TRUE(
        r.Stdout.starts_with("Usage: tarnwell-dump [--msg | --history | --lastcall] FILE...\n"))
        << r.Stdout;
  }
}

}  // namespace
}  // namespace tarnwell
