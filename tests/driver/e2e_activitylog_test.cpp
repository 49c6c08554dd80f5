// SPDX-License-Identifier: GPL-2.0-or-later
// The activity log as the built program writes it: the four line styles, appending
// after an end-of-file mark, and a log that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A run over an empty receive log named C:\FAX\FAXIN.LOG, C: being a scratch folder.
struct DriveCRun {
  E2eDir e2e;
  std::string drive = e2e.dir / "c";
  RunOptions options;

  explicit DriveCRun(const std::string& configExtra) {
    fs::create_directories(drive + "/FAX");
    WriteFileBytes(drive + "/FAX/FAXIN.LOG", "");
    e2e.Write("TARNWELL.CFG", "FAXIN_LOG C:\\FAX\\FAXIN.LOG\r\n" + configExtra);
    options.Env = {{"TARNWELL_DRIVE_C", drive}};
  }
  RunResult Run(const std::vector<std::string>& args = {}) {
    return e2e.RunAtFixedTime(args, options);
  }
};

TEST(E2eActivityLog, FourStylesOfTheSameRun) {
  struct Case {
    std::string type;
    std::string log;
  };
  const Case cases[] = {
      {"FD",
       "\r\n"
       "----------  Tue 07 Mar, TARNWELL v1.00\r\n"
       "# 09:05:03  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
       "# 09:05:03  Erasing: C:\\FAX\\FAXIN.LOG\r\n"
       "# 09:05:03  TARNWELL v1.00 Down.\r\n"},
      {"BINK",
       "> 07-Mar 09:05:03 TARNWELL TARNWELL v1.00\r\n"
       "> 07-Mar 09:05:03 TARNWELL Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
       "> 07-Mar 09:05:03 TARNWELL Erasing: C:\\FAX\\FAXIN.LOG\r\n"
       "> 07-Mar 09:05:03 TARNWELL TARNWELL v1.00 Down.\r\n"},
      {"QUICK",
       "07-Mar-95 09:05 **************************************************\r\n"
       "07-Mar-95 09:05  TARNWELL v1.00\r\n"
       "07-Mar-95 09:05  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
       "07-Mar-95 09:05  Erasing: C:\\FAX\\FAXIN.LOG\r\n"
       "07-Mar-95 09:05  TARNWELL v1.00 Down.\r\n"},
      {"DBRIDGE",
       "03/07/95 09:05  TARNWELL v1.00\r\n"
       "03/07/95 09:05  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
       "03/07/95 09:05  Erasing: C:\\FAX\\FAXIN.LOG\r\n"
       "03/07/95 09:05  TARNWELL v1.00 Down.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DriveCRun run("LOG_FILE act.log\r\nLOG_TYPE " + c.type + "\r\n");
    RunResult r = run.Run();
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stdout, ConsoleText({Mark(" Reading Config File: TARNWELL.CFG"),
                                     Mark(" Processing Log File: C:\\FAX\\FAXIN.LOG"),
                                     Mark(" Erasing: C:\\FAX\\FAXIN.LOG")}));
    EXPECT_EQ(ReadFileBytes(run.e2e.InWork("act.log")), c.log);
    EXPECT_FALSE(PathExists(run.drive + "/FAX/FAXIN.LOG"));
  }
}

TEST(E2eActivityLog, AppendsAfterTheTextAndCutsAnEndOfFileMark) {
  const std::string run =
      "\r\n----------  Tue 07 Mar, TARNWELL v1.00\r\n"
      "# 09:05:03  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
      "# 09:05:03  Erasing: C:\\FAX\\FAXIN.LOG\r\n"
      "# 09:05:03  TARNWELL v1.00 Down.\r\n";
  const std::string farMark = "\x1A" + std::string(200, 'x') + "\r\n";
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"old line\r\n", "old line\r\n" + run},
      {"old line\r\n\x1A", "old line\r\n" + run},
      {"old line\r\n\x1Atail\x1A", "old line\r\n" + run},  // cut at the first mark
      {farMark, farMark + run},                            // a mark before the last 128 bytes stays
  };
  for (const Case& c : cases) {
    DriveCRun drive("LOG_FILE act.log\r\n");
    drive.e2e.Write("act.log", c.before);
    EXPECT_EQ(drive.Run().ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(drive.e2e.InWork("act.log")), c.after);
  }
}

TEST(E2eActivityLog, LogSwitchSeesTheConfigurationLineInTheStartStyle) {
  DriveCRun run("LOG_TYPE DBRIDGE\r\nLOG_FILE ignored.log\r\n");
  EXPECT_EQ(run.Run({"/Lrun.log"}).ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(run.e2e.InWork("run.log")),
            "# 09:05:03  Reading Config File: TARNWELL.CFG\r\n"
            "03/07/95 09:05  TARNWELL v1.00\r\n"
            "03/07/95 09:05  Processing Log File: C:\\FAX\\FAXIN.LOG\r\n"
            "03/07/95 09:05  Erasing: C:\\FAX\\FAXIN.LOG\r\n"
            "03/07/95 09:05  TARNWELL v1.00 Down.\r\n");
  EXPECT_FALSE(PathExists(run.e2e.InWork("ignored.log")));
}

// A log that cannot be written ends the run at once with the error number; the error
// stream also says which file and why.
TEST(E2eActivityLog, UnwritableLogEndsTheRunWithTheErrorNumber) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    int code;
    std::vector<std::string> console;
    std::string why;  // the explanation, "@" standing for the working directory
  };
  const std::vector<std::string> configRead = {Mark(" Reading Config File: TARNWELL.CFG")};
  const Case cases[] = {
      // a directory: access denied
      {{}, "LOG_FILE adir\r\n", 5, configRead, "create: @/adir: Is a directory"},
      // a device: never written (a full disk is in tests/faults)
      {{},
       "LOG_FILE /dev/full\r\n",
       5,
       configRead,
       "open: /dev/full: is a device, not a regular file"},
      // path not found
      {{},
       "LOG_FILE nodir/act.log\r\n",
       3,
       configRead,
       "create: @/nodir/act.log: No such file or directory"},
      // the first line is the announcement itself
      {{"/Ladir"}, "", 5, configRead, "create: @/adir: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config + std::to_string(c.args.size()));
    DriveCRun run(c.config);
    fs::create_directory(run.e2e.InWork("adir"));
    RunResult r = run.Run(c.args);
    EXPECT_EQ(r.ExitCode, c.code);
    EXPECT_EQ(r.Stdout, ConsoleText(c.console));
    std::string why = c.why;
    if (why.find('@') != std::string::npos) {
      why.replace(why.find('@'), 1, fs::canonical(run.e2e.work).string());
    }
    EXPECT_EQ(r.Stderr, "Runtime error " + std::to_string(c.code) + "\ntarnwell: " + why + "\n");
    EXPECT_TRUE(PathExists(run.drive + "/FAX/FAXIN.LOG"));
  }
}

}  // namespace
}  // namespace tarnwell::testing
