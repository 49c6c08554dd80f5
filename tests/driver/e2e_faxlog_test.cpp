// SPDX-License-Identifier: GPL-2.0-or-later
// The pass over the receive log as the built program runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A working directory with a netmail folder and a configuration naming fax.log.
struct FaxRun {
  E2eDir e2e;
  std::string netmail = e2e.InWork("netmail");

  explicit FaxRun(const std::string& configExtra = "") {
    fs::create_directory(netmail);
    e2e.Write("TARNWELL.CFG",
              "FAXIN_LOG fax.log\r\nNETMAIL_PATH netmail\r\n"
              "FAX_INBOUND /var/spool/fax\r\nSYSOP_NAME Sysop\r\nADDRESS 1:105/42\r\n" +
                  configExtra);
  }
  RunResult Run() const { return e2e.RunAtFixedTime({}); }
};

std::string Log(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Field(const std::string& message, std::size_t offset, std::size_t width) {
  std::string field = message.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

TEST(E2eFaxLog, NoFaxLogConfiguredStopsWithExitCode2) {
  E2eDir e2e;
  e2e.Write("TARNWELL.CFG", "");
  RunResult r = e2e.Run({});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Stdout, ConsoleText({Mark(" Reading Config File: TARNWELL.CFG"),
                                   Mark(" ERROR: No Fax Log Specified in ConfigFile"),
                                   Mark(" TARNWELL v1.00 down.")}));
}

TEST(E2eFaxLog, MissingFaxLogStopsWithExitCode0) {
  FaxRun run("LOG_FILE act.log\r\n");
  RunResult r = run.Run();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout,
            ConsoleText({Mark(" Reading Config File: TARNWELL.CFG"),
                         Mark(" Processing Log File: fax.log"), Mark(" Fax Logfile *NOT* Found"),
                         Mark(" TARNWELL v1.00 down.")}));
  EXPECT_EQ(ReadFileBytes(run.e2e.InWork("act.log")),
            "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
            "# 09:05:03  Processing Log File: fax.log\r\n"
            "# 09:05:03  Fax Logfile *NOT* Found\r\n"
            "# 09:05:03  TARNWELL v1.00 Down.\r\n");
}

// Logs with nothing finished in them are erased without a line of their own.
TEST(E2eFaxLog, LogsWithoutFinishedFaxesAreErased) {
  FaxLineFields failed, trailingBlank, shortLine;
  failed.Status = "FAILED";
  trailingBlank.Status = "FINISHED ";
  const std::vector<std::string> logs = {
      "",
      kFaxHeader1 + "\r\n",
      Log({kFaxHeader1, kFaxHeader2}),
      Log({kFaxHeader1, kFaxHeader2, FaxLine(failed), "", FaxLine(trailingBlank),
           FaxLine(shortLine).substr(0, 40)}),
  };
  for (const std::string& log : logs) {
    SCOPED_TRACE(log.size());
    FaxRun run;
    run.e2e.Write("fax.log", log);
    RunResult r = run.Run();
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stdout,
              ConsoleText({Mark(" Reading Config File: TARNWELL.CFG"),
                           Mark(" Processing Log File: fax.log"), Mark(" Erasing: fax.log")}));
    EXPECT_EQ(r.Stderr, "");
    EXPECT_FALSE(PathExists(run.e2e.InWork("fax.log")));
    EXPECT_EQ(ListDir(run.netmail), std::vector<std::string>{});
  }
}

// Needs the real cover pages and message folder.
TEST(E2eFaxLog, EachFinishedFaxIsPostedInLineOrderThenTheLogIsErased) {
  FaxRun run;
  FaxLineFields first, second, notFinished;
  first.FileName = "FAX0001.FAX";
  second.FileName = "FAX0002.FAX";
  second.Status = "finished";
  notFinished.FileName = "FAX0003.FAX";
  notFinished.Status = "FINISHED ";
  run.e2e.Write("fax.log", Log({kFaxHeader1, kFaxHeader2, FaxLine(first), FaxLine(notFinished),
                                FaxLine(second)}));
  RunResult r = run.Run();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout,
            ConsoleText(
                {Mark(" Reading Config File: TARNWELL.CFG"), Mark(" Processing Log File: fax.log"),
                 Mark(" Posting Netmail Message in: netmail/"),
                 Mark(" Posting Netmail Message in: netmail/"), Mark(" Erasing: fax.log")}));
  EXPECT_FALSE(PathExists(run.e2e.InWork("fax.log")));
  ASSERT_EQ(ListDir(run.netmail), (std::vector<std::string>{"2.msg", "3.msg"}));
  const std::string one = ReadFileBytes(run.netmail + "/2.msg");
  const std::string two = ReadFileBytes(run.netmail + "/3.msg");
  EXPECT_EQ(Field(one, 0, 36), "TARNWELL v1.00");
  EXPECT_EQ(Field(one, 36, 36), "Sysop");
  EXPECT_EQ(Field(one, 72, 72), "/var/spool/fax/FAX0001.FAX");
  EXPECT_EQ(Field(two, 72, 72), "/var/spool/fax/FAX0002.FAX");
  EXPECT_NE(one.find(FaxLine(first) + "\r"), std::string::npos);
}

// The receive log names files of the inbound folder. A file column that is a path (a
// separator, a drive, "..") would attach a file elsewhere, here one two folders above
// the inbound folder, for the mailer to send: the run, as root where the tests run as
// root, posts nothing for it, says so on standard error, and posts the honest fax.
TEST(E2eFaxLog, AFileColumnThatIsAPathIsToldOfAndNotPosted) {
  FaxRun run;
  const std::string inbound = run.e2e.InWork("spool/in/");
  fs::create_directories(inbound);
  run.e2e.Write("victim", "the sysop's secrets");
  run.e2e.Write("TARNWELL.CFG", "FAXIN_LOG fax.log\r\nNETMAIL_PATH netmail\r\nFAX_INBOUND " +
                                    inbound + "\r\nSYSOP_NAME Sysop\r\nADDRESS 1:105/42\r\n");
  const std::vector<std::string> paths = {"../../victim", "..\\..\\victim", "/etc/passwd",
                                          "C:VICTIM.TIF", "in/FAX1.TIF",    "..",
                                          "FAX..TIF"};
  std::vector<std::string> lines = {kFaxHeader1, kFaxHeader2};
  std::string told;
  for (const std::string& path : paths) {
    FaxLineFields fields;
    fields.FileName = path;
    lines.push_back(FaxLine(fields));
    told += "tarnwell: fax.log: the file name \"" + path +
            "\" is a path, not a file of FAX_INBOUND; its fax is not posted\n";
  }
  FaxLineFields honest;
  honest.FileName = "FAX0001.TIF";
  lines.push_back(FaxLine(honest));
  run.e2e.Write("fax.log", Log(lines));
  RunResult r = run.Run();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stderr, told);
  EXPECT_EQ(r.Stdout,
            ConsoleText(
                {Mark(" Reading Config File: TARNWELL.CFG"), Mark(" Processing Log File: fax.log"),
                 Mark(" Posting Netmail Message in: netmail/"), Mark(" Erasing: fax.log")}));
  ASSERT_EQ(ListDir(run.netmail), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(Field(ReadFileBytes(run.netmail + "/2.msg"), 72, 72), inbound + "FAX0001.TIF");
  EXPECT_FALSE(PathExists(run.e2e.InWork("fax.log")));
}

// Needs the real cover pages: a configured template replaces the fixed layout.
TEST(E2eFaxLog, TemplateCoverPageWhenConfigured) {
  FaxRun run("COVERPAGE_TEMPLATE cover.tpl\r\n");
  run.e2e.Write("cover.tpl", "A fax from the template\r\n");
  run.e2e.Write("fax.log", Log({kFaxHeader1, kFaxHeader2, FaxLine(FaxLineFields{})}));
  RunResult r = run.Run();
  EXPECT_EQ(r.ExitCode, 0);
  ASSERT_EQ(ListDir(run.netmail), std::vector<std::string>{"2.msg"});
  const std::string message = ReadFileBytes(run.netmail + "/2.msg");
  EXPECT_NE(message.find("A fax from the template\r"), std::string::npos);
  EXPECT_EQ(message.find("I N C O M I N G"), std::string::npos);
  EXPECT_FALSE(PathExists(run.e2e.InWork("fax.log")));
}

// Needs the real cover pages and mailer history.
TEST(E2eFaxLog, MailerHistoryIsUpdatedForEachFinishedFax) {
  FaxRun run("FD_PATH fd\r\n");
  fs::create_directory(run.e2e.InWork("fd"));
  run.e2e.Write("fax.log", Log({kFaxHeader1, kFaxHeader2, FaxLine(FaxLineFields{}),
                                FaxLine(FaxLineFields{})}));
  RunResult r = run.Run();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_FALSE(PathExists(run.e2e.InWork("fax.log")));
  EXPECT_EQ(ListDir(run.netmail), (std::vector<std::string>{"2.msg", "3.msg"}));
  const std::vector<std::string> fd = ListDir(run.e2e.InWork("fd"));
  ASSERT_EQ(fd.size(), 2u);
  std::size_t historySize = 0, lastCallSize = 0;
  for (const std::string& name : fd) {
    const std::size_t size = ReadFileBytes(run.e2e.InWork("fd/" + name)).size();
    (name.find(".HIS") != std::string::npos || name.find(".his") != std::string::npos
         ? historySize
         : lastCallSize) = size;
  }
  EXPECT_EQ(lastCallSize, 224u);
  EXPECT_GE(historySize, 2 * 102u);
  EXPECT_EQ(historySize % 102, 0u);
  EXPECT_NE(r.Stdout.find(Mark(" Erasing: fax.log") + "\n"), std::string::npos);
}

}  // namespace
}  // namespace tarnwell::testing
