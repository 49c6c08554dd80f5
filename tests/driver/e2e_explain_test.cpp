// Failures as the built program explains them on the error stream: which file or folder,
// and the system's own words for why, beside the console's message that stays as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A run with one finished fax in fax.log, the netmail folder, the mailer's folder and a
// template, each of which a case may take away or spoil.
TEST(E2eExplain, EachFailureNamesTheFileOrFolderAndTheCause) {
  struct Case {
    std::string name;
    std::string configExtra;   // after the netmail folder and the fax log
    std::string remove;        // a file or folder removed before the run
    long fileSizeLimit;        // -1: none
    int exitCode;
    std::string console;       // a line the console shows, as before
    // "@" stands for the working directory, "*" for a name the run chose
    std::string stderrText;
  };
  // Each fax kept for a later run is told.
  const std::string kWaits = "tarnwell: 1 fax waits in fax.log for the next run\n";
  const Case cases[] = {
      {"netmail folder missing", "", "netmail", -1, 0, Mark(" ERROR: Could not write message"),
       "tarnwell: create: @/netmail/*: No such file or directory\n" + kWaits},
      {"mailer folder missing", "FD_PATH fd\r\n", "fd", -1, 1,
       Mark("ERROR: cannot create: fd/LASTCALL.FD"),
       "tarnwell: create: @/fd: No such file or directory\n" + kWaits},
      // No log is no news: an idle run is quiet.
      {"receive log missing", "", "fax.log", -1, 0, Mark(" Fax Logfile *NOT* Found"), ""},
      {"template missing", "COVERPAGE_TEMPLATE cover.tpl\r\n", "cover.tpl", -1, 0,
       Mark(" Could Not Open: cover.tpl"),
       "tarnwell: open: @/cover.tpl: No such file or directory\n" + kWaits},
      {"message too large for the disk", "", "", 200, 0, Mark(" ERROR: Could not write message"),
       "tarnwell: write: @/netmail/*: File too large\n" + kWaits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDir e2e;
    fs::create_directory(e2e.InWork("netmail"));
    fs::create_directory(e2e.InWork("fd"));
    e2e.Write("cover.tpl", "A fax came in.\r\n");
    e2e.Write("fax.log", FaxLog({"FAX0001.FAX"}));
    e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log", c.configExtra));
    if (!c.remove.empty()) fs::remove_all(e2e.InWork(c.remove));
    RunOptions options;
    options.FileSizeLimit = c.fileSizeLimit;
    RunResult r = e2e.RunAtFixedTime({}, options);
    EXPECT_EQ(r.ExitCode, c.exitCode);
    EXPECT_NE(r.Stdout.find(c.console + "\n"), std::string::npos) << r.Stdout;
    std::string expected = c.stderrText;
    if (!expected.empty()) expected.replace(expected.find('@'), 1, fs::canonical(e2e.work).string());
    const std::size_t star = expected.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(r.Stderr, expected);
    } else {
      const std::string before = expected.substr(0, star), after = expected.substr(star + 1);
      EXPECT_TRUE(r.Stderr.size() > expected.size() && r.Stderr.starts_with(before) &&
                  r.Stderr.ends_with(after) &&
                  r.Stderr.find('/', before.size()) > r.Stderr.size() - after.size())
          << r.Stderr;
    }
  }
}

// A drive letter that stands for no folder is named with the variable that would give it.
TEST(E2eExplain, UnmappedDriveNamesItsVariable) {
  E2eDir e2e;
  e2e.Write("TARNWELL.CFG", "FAXIN_LOG D:\\FAX\\FAXIN.LOG\r\n");
  RunResult r = e2e.RunAtFixedTime({});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Stdout.find(Mark(" Fax Logfile *NOT* Found\n")), std::string::npos) << r.Stdout;
  EXPECT_EQ(r.Stderr, "tarnwell: find drive: D:\\FAX\\FAXIN.LOG: D: has no folder "
                      "(TARNWELL_DRIVE_D is not set)\n");
}

// A run as a user who may write the receive log but not its folder: the console says
// the log is erased, as it always has; it stays, and the error stream says why.
TEST(E2eExplain, AnEraseThatFailsIsExplained) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) missing";
  E2eDir e2e;
  fs::create_directory(e2e.InWork("netmail"));
  e2e.Write("fax.log", FaxLog({"FAX0001.FAX"}));
  e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log"));
  // The folders root's, 0755; the netmail folder and the log open to all.
  fs::permissions(e2e.dir.Path(), static_cast<fs::perms>(0755));
  fs::permissions(e2e.InWork("netmail"), static_cast<fs::perms>(0777));
  fs::permissions(e2e.InWork("fax.log"), static_cast<fs::perms>(0666));
  RunOptions options;
  options.Binary = "/usr/bin/setpriv";
  RunResult r = e2e.Run({"--reuid=nobody", "--regid=nogroup", "--clear-groups", TARNWELL_BINARY},
                        options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Stdout.find(Mark(" Erasing: fax.log\n")), std::string::npos) << r.Stdout;
  EXPECT_EQ(r.Stderr, "tarnwell: delete: " + fs::canonical(e2e.work).string() +
                          "/fax.log: Permission denied\n");
  EXPECT_TRUE(PathExists(e2e.InWork("fax.log")));
}

}  // namespace
}  // namespace tarnwell::testing
