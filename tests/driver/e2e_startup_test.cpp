// SPDX-License-Identifier: GPL-2.0-or-later
// The built program from start-up to its first stop: the configuration file it
// chooses, the switches and the help screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// The lines of a run whose configuration names a fax log that does not exist.
std::vector<std::string> NotFoundRun(const std::string& config, const std::string& faxLog) {
  return {Mark(" Reading Config File: " + config), Mark(" Processing Log File: " + faxLog),
          Mark(" Fax Logfile *NOT* Found"), Mark(" TARNWELL v1.00 down.")};
}

// A copy of the program in its own directory, so that the file beside it is ours.
struct ProgramCopy {
  std::string dir;
  std::string binary;
  explicit ProgramCopy(const E2eDir& e2e) {
    fs::create_directory(e2e.dir / "bin");
    dir = fs::canonical(e2e.dir / "bin").string();
    binary = dir + "/tarnwell";
    fs::copy_file(TARNWELL_BINARY, binary);
  }
};

TEST(E2eStartup, ConfigurationInTheCurrentDirectoryComesFirst) {
  E2eDir e2e;
  ProgramCopy program(e2e);
  WriteFileBytes(program.dir + "/TARNWELL.CFG", "FAXIN_LOG beside.log\r\n");
  e2e.Write("TARNWELL.CFG", "FAXIN_LOG current.log\r\n");
  RunOptions options;
  options.Binary = program.binary;
  RunResult r = e2e.Run({}, options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout, ConsoleText(NotFoundRun("TARNWELL.CFG", "current.log")));
  EXPECT_EQ(r.Stderr, "");  // no log: an idle run is quiet
}

TEST(E2eStartup, ConfigurationBesideTheProgramWhenNoneInTheCurrentDirectory) {
  E2eDir e2e;
  ProgramCopy program(e2e);
  RunOptions options;
  options.Binary = program.binary;
  const std::string beside = program.dir + "/TARNWELL.CFG";

  RunResult missing = e2e.Run({}, options);
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Stdout, ConsoleText({Mark(" Reading Config File: " + beside),
                                         Mark(" ERROR: Could not open: " + beside),
                                         Mark(" TARNWELL v1.00 Down.")}));

  WriteFileBytes(beside, "FAXIN_LOG beside.log\r\n");
  RunResult found = e2e.Run({}, options);
  EXPECT_EQ(found.ExitCode, 0);
  EXPECT_EQ(found.Stdout, ConsoleText(NotFoundRun(beside, "beside.log")));
}

TEST(E2eStartup, ConfigSwitchChoosesTheFile) {
  E2eDir e2e;
  for (const char* name : {"other", "one", "two"}) {
    e2e.Write(std::string(name) + ".cfg", "FAXIN_LOG " + std::string(name) + ".log\r\n");
  }
  e2e.Write("TARNWELL.CFG", "FAXIN_LOG TARNWELL.log\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string config, faxLog;
  };
  const Case cases[] = {
      {{"/Cother.cfg"}, "other.cfg", "other.log"},
      {{"-cother.cfg"}, "other.cfg", "other.log"},
      {{"/Cone.cfg", "/ctwo.cfg"}, "two.cfg", "two.log"},
      {{"other.cfg"}, "TARNWELL.CFG", "TARNWELL.log"},  // no switch character: ignored
      {{""}, "TARNWELL.CFG", "TARNWELL.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = e2e.Run(c.args);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stdout, ConsoleText(NotFoundRun(c.config, c.faxLog)));
  }
}

TEST(E2eStartup, SwitchValuesAreCutTo128Characters) {
  E2eDir e2e;
  const std::string config(140, 'c');
  const std::string log(140, 'l');
  e2e.Write(config.substr(0, 128), "FAXIN_LOG fax.log\r\n");
  RunResult r = e2e.Run({"/C" + config, "/L" + log});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout, ConsoleText(NotFoundRun(config.substr(0, 128), "fax.log")));
  EXPECT_EQ(ListDir(e2e.work),
            (std::vector<std::string>{config.substr(0, 128), log.substr(0, 128)}));
}

TEST(E2eStartup, EmptyConfigSwitchCannotBeOpened) {
  E2eDir e2e;
  e2e.Write("TARNWELL.CFG", "FAXIN_LOG fax.log\r\n");
  RunResult r = e2e.Run({"/C"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Stdout, ConsoleText({Mark(" Reading Config File: "), Mark(" ERROR: Could not open: "),
                                   Mark(" TARNWELL v1.00 Down.")}));
}

TEST(E2eStartup, InvalidSwitchesAreReportedAndTheRunGoesOn) {
  E2eDir e2e;
  e2e.Write("TARNWELL.CFG", "FAXIN_LOG fax.log\r\n");
  RunResult r = e2e.Run({"/X", "-", "/", "-q", "/Zvalue"});
  EXPECT_EQ(r.ExitCode, 0);
  std::vector<std::string> lines = {
      Mark(" Invalid cmd line param: /X"), Mark(" Invalid cmd line param: -"),
      Mark(" Invalid cmd line param: /"), Mark(" Invalid cmd line param: -q"),
      Mark(" Invalid cmd line param: /Zvalue")};
  for (const std::string& line : NotFoundRun("TARNWELL.CFG", "fax.log")) lines.push_back(line);
  EXPECT_EQ(r.Stdout, ConsoleText(lines));
}

// Before the configuration is read, a line reaches the log only when /L stood
// earlier, and it is in the start style whatever LOG_TYPE says.
TEST(E2eStartup, InvalidSwitchIsLoggedOnlyAfterAnEarlierLogSwitch) {
  E2eDir e2e;
  e2e.Write("TARNWELL.CFG", "FAXIN_LOG fax.log\r\nLOG_TYPE DBRIDGE\r\n");
  const std::string rest =
      "03/07/95 09:05  TARNWELL v1.00\r\n"
      "03/07/95 09:05  Processing Log File: fax.log\r\n"
      "03/07/95 09:05  Fax Logfile *NOT* Found\r\n"
      "03/07/95 09:05  TARNWELL v1.00 Down.\r\n";
  const std::string reading = "# 09:05:03  Reading Config File: TARNWELL.CFG\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string log;
  };
  const Case cases[] = {
      {{"/Lrun.log", "/X"}, "# 09:05:03  Invalid cmd line param: /X\r\n" + reading + rest},
      {{"/X", "/Lrun.log"}, reading + rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove(e2e.InWork("run.log"));
    RunResult r = e2e.RunAtFixedTime(c.args);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(e2e.InWork("run.log")), c.log);
  }
}

TEST(E2eStartup, HelpScreenEndsTheRunBeforeAnythingIsRead) {
  E2eDir e2e;  // no configuration anywhere near the working directory
  const std::vector<std::string> help = {
      "",
      "Command Line Options",
      "====================",
      "",
      " /?           - This Help Screen",
      " /C<cfgname>  - of the Config file to use",
      " /L<logname>  - Name of the log file to use",
      "",
  };
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/?"}, {"/h"}, {"-H"}, {"-?"}, {"/Lrun.log", "/Cnone.cfg", "/?", "/X"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = e2e.Run(args);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stdout, ConsoleText(help));
    EXPECT_EQ(r.Stderr, "");
  }
  RunResult invalidFirst = e2e.Run({"/X", "/?"});
  std::vector<std::string> lines = {Mark(" Invalid cmd line param: /X")};
  lines.insert(lines.end(), help.begin(), help.end());
  EXPECT_EQ(invalidFirst.Stdout, ConsoleText(lines));
  EXPECT_EQ(ListDir(e2e.work), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwell::testing
