// SPDX-License-Identifier: GPL-2.0-or-later
// The console of the built program as a sysop meets it: colours on a terminal (and
// none with NO_COLOR or into a pipe), and a keyboard break in the middle of a run,
// which leaves in the log only the faxes not yet posted.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::testing {
namespace {

struct TerminalRun {
  int ExitCode = -1;
  std::string Output;
};

// Runs the program on a pseudo-terminal, so that its standard output is a terminal.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, bool noColor) {
  TerminalRun run;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (noColor) {
      ::setenv("NO_COLOR", "1", 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    std::vector<std::string> argv = {TARNWELL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      run.Output.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended and closed the terminal
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ConsoleEndToEnd, ColoursOnATerminalOnly) {
  const std::string kCyan = "\x1b[96m", kYellow = "\x1b[93m", kReset = "\x1b[0m";
  TerminalRun coloured = RunOnTerminal({"/?"}, false);
  EXPECT_EQ(coloured.ExitCode, 0);
  const std::string banner = "TARNWELL v1.00 => Cover Page Maker for DOVRA/FD 2.20";
  EXPECT_NE(coloured.Output.find(kCyan + banner), std::string::npos) << coloured.Output;
  const std::size_t maker = coloured.Output.find(kYellow);
  const std::size_t reset = coloured.Output.find(kReset, maker);
  const std::size_t help = coloured.Output.find("Command Line Options");
  EXPECT_NE(maker, std::string::npos);
  EXPECT_TRUE(reset != std::string::npos && reset < help)
      << "the help screen is in the normal colour: " << coloured.Output;

  TerminalRun plain = RunOnTerminal({"/?"}, true);
  EXPECT_EQ(plain.ExitCode, 0);
  EXPECT_EQ(plain.Output.find('\x1b'), std::string::npos) << "NO_COLOR must turn colours off";
  EXPECT_NE(plain.Output.find(banner), std::string::npos);

  RunResult piped = RunBinary({"/?"}, RunOptions{});
  EXPECT_EQ(piped.Stdout.find('\x1b'), std::string::npos) << "no colours into a pipe";
}

TEST(ConsoleEndToEnd, KeyboardBreakEndsTheRunAndKeepsTheUnpostedFaxes) {
  ScratchDir dir;
  std::string log = FaxLog(FaxNames("FAX", 5000));
  WriteFileBytes(dir / "fax.log", log);
  WriteFileBytes(dir / "TARNWELL.CFG", Config("netmail", "fax.log"));
  ::mkdir((dir / "netmail").c_str(), 0777);
  RunOptions options;
  options.WorkingDir = dir.Path();
  options.KillAfterMilliseconds = 300;
  options.KillSignal = SIGINT;
  RunResult r = RunBinary({}, options);
  ASSERT_EQ(r.ExitCode, 255) << "the run should end at the break: " << r.Stdout.substr(0, 400);
  ASSERT_GE(r.Stdout.size(), 3U);
  EXPECT_EQ(r.Stdout.substr(r.Stdout.size() - 3), "^C\n");
  // The log keeps its header lines and the faxes not yet posted, a tail of its lines;
  // only the one in hand at the break may have its message as well.
  const std::string kept = ReadFileBytes(dir / "fax.log");
  const std::size_t header = log.find("\r\n", log.find("\r\n") + 2) + 2;
  ASSERT_GE(kept.size(), header);
  EXPECT_EQ(kept.substr(0, header), log.substr(0, header));
  const std::string tail = kept.substr(header);
  EXPECT_TRUE(log.ends_with(tail) && log[log.size() - tail.size() - 1] == '\n');
  const std::size_t left = static_cast<std::size_t>(std::count(tail.begin(), tail.end(), '\n'));
  const std::size_t posted = MessageFiles(dir / "netmail").size();
  EXPECT_LT(left, 5000U) << "the break came before the first fax";
  EXPECT_TRUE(posted + left == 5000 || posted + left == 5001) << posted << " + " << left;
}

}  // namespace
}  // namespace tarnwell::testing
