// SPDX-License-Identifier: GPL-2.0-or-later
// Failures as the built program explains them on the error stream: which file or folder,
// and the system's own words for why, beside the console's message that stays as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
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
    std::string configExtra;  // after the netmail folder and the fax log
    std::string remove;       // a file or folder removed before the run
    long fileSizeLimit;       // -1: none
    int exitCode;
    std::string console;  // a line the console shows, as before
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
    if (!expected.empty())
      expected.replace(expected.find('@'), 1, fs::canonical(e2e.work).string());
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
  EXPECT_EQ(r.Stderr,
            "tarnwell: find drive: D:\\FAX\\FAXIN.LOG: D: has no folder "
            "(TARNWELL_DRIVE_D is not set)\n");
}

// A run as a user who may write the receive log but not its folder: the console says
// the log is erased, as it always has; it stays, and the error stream says why.
// A folder marked immutable (FS_IMMUTABLE_FL) while it lives, as chattr +i does.
class Immutable {
 public:
  explicit Immutable(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) error_ = std::strerror(errno);
  }
  ~Immutable() {
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      static_cast<void>(::ioctl(fd_, FS_IOC_SETFLAGS, &flags));
    }
    if (fd_ >= 0) ::close(fd_);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  const std::string& Error() const { return error_; }

 private:
  int fd_;
  std::string error_;
};

// A spool folder that refuses the erase, run three times over. A log the run may write
// is cut back to its header lines instead, quietly: one page in three runs. A log it
// may not write either stops the run before the first page, explained: no page at all.
// The same with the folder marked immutable, for root.
TEST(E2eExplain, AnEraseThatFailsIsExplained) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) missing";
  struct Case {
    const char* name;
    fs::perms logMode;
    bool immutable;  // the log's folder marked immutable, the run as root
    bool cut;        // the log can be cut in place
  } cases[] = {
      {"folder root's, log open to all", static_cast<fs::perms>(0666), false, true},
      {"folder and log root's", static_cast<fs::perms>(0644), false, false},
      {"folder immutable", static_cast<fs::perms>(0644), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDir e2e;
    fs::create_directory(e2e.InWork("netmail"));
    const std::string log = FaxLog({"FAX0001.FAX"});
    e2e.Write("fax.log", log);
    e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log"));
    // The folders root's, 0755; the netmail folder open to all.
    fs::permissions(e2e.dir.Path(), static_cast<fs::perms>(0755));
    fs::permissions(e2e.InWork("netmail"), static_cast<fs::perms>(0777));
    fs::permissions(e2e.InWork("fax.log"), c.logMode);
    std::optional<Immutable> pinned;
    if (c.immutable) {
      pinned.emplace(e2e.work);
      if (!pinned->Error().empty())
        GTEST_SKIP() << "cannot mark a folder immutable here: " << pinned->Error();
    }
    RunOptions options;
    std::vector<std::string> args;
    if (!c.immutable) {
      options.Binary = "/usr/bin/setpriv";
      args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TARNWELL_BINARY};
    }
    for (int run = 1; run <= 3; ++run) {
      const RunResult r = e2e.Run(args, options);
      EXPECT_EQ(r.ExitCode, 0) << run;
      if (c.cut) {
        EXPECT_NE(r.Stdout.find(Mark(" Erasing: fax.log\n")), std::string::npos) << r.Stdout;
        EXPECT_EQ(r.Stderr, "") << run;
        const std::size_t headerEnd = log.find("\r\n", log.find("\r\n") + 2) + 2;
        EXPECT_EQ(ReadFileBytes(e2e.InWork("fax.log")), log.substr(0, headerEnd)) << run;
      } else {
        EXPECT_NE(r.Stdout.find(Mark("ERROR: Could not erase or shorten: fax.log\n")),
                  std::string::npos)
            << r.Stdout;
        EXPECT_EQ(r.Stdout.find("Posting"), std::string::npos) << r.Stdout;
        EXPECT_EQ(r.Stderr, "tarnwell: delete: " + fs::canonical(e2e.work).string() +
                                "/fax.log: Permission denied\n"
                                "tarnwell: 1 fax waits in fax.log for the next run\n");
        EXPECT_EQ(ReadFileBytes(e2e.InWork("fax.log")), log) << run;
      }
    }
    EXPECT_EQ(MessageFiles(e2e.InWork("netmail")).size(), c.cut ? 1U : 0U);
  }
}

}  // namespace
}  // namespace tarnwell::testing
