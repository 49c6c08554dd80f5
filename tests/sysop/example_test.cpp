// SPDX-License-Identifier: GPL-2.0-or-later
// The example set-up shipped in examples/setup, run as a sysop would run it: copied to a
// scratch directory and started there, the clock frozen at Tuesday 7 March 1995,
// 09:05:03. It must post the two finished faxes with its template, write the mailer's
// files, log every step, and erase the receive log so that a second run finds none.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::kMarkUtf8;
using testing::ListDir;
using testing::ReadFileBytes;

std::string Mark(const std::string& text) { return std::string(kMarkUtf8) + " " + text; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message text after the control lines, as CR-ended lines.
std::vector<std::string> BodyAfterKludges(const std::string& message) {
  const std::string flags =
      "\x01"
      "FLAGS FAX\r";
  const std::size_t start = message.find(flags);
  if (start == std::string::npos) return {"(no FLAGS line)"};
  std::vector<std::string> lines;
  std::string rest = message.substr(start + flags.size());
  for (std::size_t end; (end = rest.find('\r')) != std::string::npos; rest.erase(0, end + 1)) {
    lines.push_back(rest.substr(0, end));
  }
  if (!rest.empty()) lines.push_back("(unended) " + rest);
  return lines;
}

// The shipped template sets every value of varying width at the end of its line, in no
// pad statement, so that no value shifts a column or breaks a statement.
std::vector<std::string> ExpectedBody(const std::string& sender, const std::string& pages,
                                      const std::string& received, const std::string& speed,
                                      const std::string& file) {
  const std::string b(1, ' ');
  return {
      std::string(26, ' ') + "I N C O M I N G   F A X" + std::string(27, ' '),
      b,
      "   For          The Sysop at North Node",
      b,
      "   Sent by      " + sender,
      "   Pages        " + pages,
      "   Received     " + received,
      "   Speed        " + speed,
      "   File         " + file,
      "   Status       FINISHED",
      b,
      std::string(16, ' ') + "- the fax file is attached to this message -" + std::string(16, ' ')};
}

class ExampleSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(FAKETIME_PROGRAM).empty()) GTEST_SKIP() << "faketime is not installed";
    std::filesystem::copy(std::string(TARNWELL_SOURCE_DIR) + "/examples/setup", dir_.Path(),
                          std::filesystem::copy_options::recursive);
  }

  testing::RunResult Run() {
    testing::RunOptions options;
    options.WorkingDir = dir_.Path();
    options.FakeTime = "1995-03-07 09:05:03";
    return testing::RunBinary({}, options);
  }

  testing::ScratchDir dir_;
};

TEST_F(ExampleSetup, PostsTheFinishedFaxesThenFindsTheLogGone) {
  testing::RunResult first = Run();
  EXPECT_EQ(first.ExitCode, 0) << first.Stderr;
  std::vector<std::string> console = Lines(first.Stdout);
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(console.begin() + 3, console.end()),
      (std::vector<std::string>{
          Mark("Reading Config File: TARNWELL.CFG"), Mark("Processing Log File: fax/FAXIN.LOG"),
          Mark("Posting Netmail Message in: netmail/"), Mark("Creating: fd/LASTCALL.FD"),
          Mark("Creating: fd/INBOUND.HIS"), Mark("Posting Netmail Message in: netmail/"),
          Mark("Erasing: fax/FAXIN.LOG")}));

  EXPECT_EQ(ListDir(dir_ / "netmail"), (std::vector<std::string>{"2.msg", "3.msg", "README"}));
  EXPECT_EQ(ListDir(dir_ / "fax"), (std::vector<std::string>{"in"}));
  EXPECT_EQ(ListDir(dir_ / "fd"),
            (std::vector<std::string>{"INBOUND.HIS", "LASTCALL.FD", "README"}));

  const std::string firstMessage = ReadFileBytes(dir_ / "netmail/2.msg");
  EXPECT_EQ(firstMessage.substr(72, 19), std::string("fax/in/FAX0001.FAX") + '\0');
  EXPECT_EQ(BodyAfterKludges(firstMessage),
            ExpectedBody("+1 555 0142         ", "3", "03-07 at 08:41, in 01:12",
                         "14400 bps, Hi-1D", "FAX0001.FAX, 165 bytes"));
  EXPECT_EQ(BodyAfterKludges(ReadFileBytes(dir_ / "netmail/3.msg")),
            ExpectedBody("OFFICE FAX 2        ", "1", "03-07 at 09:02, in 00:41", "9600 bps, Lo-1D",
                         "FAX0003.FAX, 164 bytes"));
  // A start record and one record per fax; the byte total is the two file sizes.
  EXPECT_EQ(ReadFileBytes(dir_ / "fd/INBOUND.HIS").size(), 306u);
  const std::string lastCall = ReadFileBytes(dir_ / "fd/LASTCALL.FD");
  ASSERT_EQ(lastCall.size(), 224u);
  EXPECT_EQ(lastCall.substr(188, 4), std::string("\x49\x01\x00\x00", 4));

  testing::RunResult second = Run();
  EXPECT_EQ(second.ExitCode, 0) << second.Stderr;
  console = Lines(second.Stdout);
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(console.begin() + 3, console.end()),
      (std::vector<std::string>{Mark("Reading Config File: TARNWELL.CFG"),
                                Mark("Processing Log File: fax/FAXIN.LOG"),
                                Mark("Fax Logfile *NOT* Found"), Mark("TARNWELL v1.00 down.")}));
  EXPECT_EQ(ListDir(dir_ / "netmail"), (std::vector<std::string>{"2.msg", "3.msg", "README"}));

  EXPECT_EQ(ReadFileBytes(dir_ / "tarnwell.log"),
            "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
            "# 09:05:03  Processing Log File: fax/FAXIN.LOG\r\n"
            "# 09:05:03  Posting Netmail Message in: netmail/\r\n"
            "# 09:05:03  Creating: fd/LASTCALL.FD\r\n"
            "# 09:05:03  Creating: fd/INBOUND.HIS\r\n"
            "# 09:05:03  Posting Netmail Message in: netmail/\r\n"
            "# 09:05:03  Erasing: fax/FAXIN.LOG\r\n"
            "# 09:05:03  TARNWELL v1.00 Down.\r\n"
            "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
            "# 09:05:03  Processing Log File: fax/FAXIN.LOG\r\n"
            "# 09:05:03  Fax Logfile *NOT* Found\r\n"
            "# 09:05:03  TARNWELL v1.00 Down.\r\n");
}

// The sample receive log is written as the fax program writes it: CR LF line ends, and
// finished calls in lines of exactly 79 characters (a checkout that turned the line ends
// into LF would still run, so the run above cannot tell).
TEST(ExampleFaxLog, FixedColumnsAndLineEnds) {
  const std::string log =
      ReadFileBytes(std::string(TARNWELL_SOURCE_DIR) + "/examples/setup/fax/FAXIN.LOG");
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(log.substr(log.size() - 2), "\r\n");
  int finished = 0;
  std::size_t lineNumber = 0;
  for (std::size_t pos = 0; pos < log.size(); ++lineNumber) {
    const std::size_t end = log.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(pos, end - pos);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    pos = end + 2;
    if (lineNumber < 2 || line.find("FINISHED") == std::string::npos) continue;
    ++finished;
    EXPECT_EQ(line.size(), 79u) << line;
    EXPECT_EQ(line.find("FINISHED"), 71u) << line;
  }
  EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace tarnwell
