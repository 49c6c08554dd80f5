// SPDX-License-Identifier: GPL-2.0-or-later
// Quiet when idle, loud when faxes wait, on the built program: a run that keeps faxes in
// the receive log says on standard error how many wait and where, and with
// --kept-exit=N ends with N in place of 0; other exit codes stay; no log says nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

TEST(KeptExit, FaxesKeptAreToldAndEndWithTheCodeAsked) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int faxes;          // finished faxes in the log; 0: no log at all
    std::string spoil;  // "netmail": the folder removed; "fd": the mailer folder removed
    int exitCode;
    std::string waits;  // the line on standard error, "" for none
    bool logKept;
  };
  const Case cases[] = {
      {"posted", {"--kept-exit=75"}, 2, "", 0, "", false},
      {"no log", {"--kept-exit=75"}, 0, "", 0, "", false},
      {"page failed", {"--kept-exit=75"}, 1, "netmail", 75, "1 fax waits", true},
      {"pages failed, no option", {}, 2, "netmail", 0, "2 faxes wait", true},
      {"early end with its own code", {"--kept-exit=75"}, 2, "fd", 1, "2 faxes wait", true},
      {"a later option counts",
       {"--kept-exit=9", "--kept-exit=0"},
       1,
       "netmail",
       0,
       "1 fax waits",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDir e2e;
    fs::create_directory(e2e.InWork("netmail"));
    fs::create_directory(e2e.InWork("fd"));
    e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log", "FD_PATH fd\r\n"));
    const std::string log = FaxLog(FaxNames("FAX", c.faxes));
    if (c.faxes > 0) e2e.Write("fax.log", log);
    if (!c.spoil.empty()) fs::remove_all(e2e.InWork(c.spoil));
    const RunResult r = e2e.RunAtFixedTime(c.args);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Stdout;
    const std::string told = "tarnwell: " + c.waits + " in fax.log for the next run\n";
    if (c.waits.empty()) {
      EXPECT_EQ(r.Stderr, "");
    } else {
      EXPECT_TRUE(r.Stderr.ends_with(told)) << r.Stderr;
    }
    EXPECT_EQ(PathExists(e2e.InWork("fax.log")), c.logKept);
    if (c.logKept) {
      EXPECT_EQ(ReadFileBytes(e2e.InWork("fax.log")), log);
    }
  }
}

// The option's value is a number from 0 to 255; anything else is reported as the DOS
// switches are, and the run goes on.
TEST(KeptExit, ABadValueIsAnInvalidSwitch) {
  E2eDir e2e;
  e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log"));
  for (const std::string bad :
       {"--kept-exit=", "--kept-exit=256", "--kept-exit=7x", "--kept-exit"}) {
    const RunResult r = e2e.RunAtFixedTime({bad});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Stdout.find(Mark(" Invalid cmd line param: " + bad) + "\n"), std::string::npos)
        << r.Stdout;
  }
}

}  // namespace
}  // namespace tarnwell::testing
