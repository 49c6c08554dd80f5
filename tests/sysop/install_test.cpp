// SPDX-License-Identifier: GPL-2.0-or-later
// cmake --install of this build into a scratch prefix: the three programs, the manual
// pages, the example set-up, the configuration's defaults and the systemd units land
// where a sysop looks for them, the units verify, and the installed programs run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;

TEST(Install, ProgramsManualPagesAndExamples) {
  testing::ScratchDir prefix;
  const std::string build = fs::path(TARNWELL_BINARY).parent_path().string();
  const std::string command = "cmake --install '" + build + "' --prefix '" + prefix.Path() +
                              "' >'" + (prefix / "install.out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(prefix / "install.out");

  for (const char* program : {"bin/tarnwell", "bin/tarnwell-dump", "bin/tarnwell-faxin"}) {
    const fs::perms perms = fs::status(prefix / program).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << program;
  }
  const std::string source = TARNWELL_SOURCE_DIR;
  for (const char* page : {"tarnwell.1", "tarnwell-dump.1", "tarnwell-faxin.1"}) {
    EXPECT_EQ(ReadFileBytes(prefix / "share/man/man1/" + page),
              ReadFileBytes(source + "/docs/" + page))
        << page;
  }
  // Every file of the example set-up, byte for byte.
  const fs::path examples = fs::path(source) / "examples/setup";
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(examples)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), examples).string();
    EXPECT_EQ(ReadFileBytes(prefix / "share/doc/tarnwell/examples/" + relative),
              ReadFileBytes(entry.path()))
        << relative;
    ++files;
  }
  EXPECT_GE(files, 5u);

  // The service, the receivers' hooks and the dialplan run the programs of this
  // installation.
  const std::string units = prefix / "lib/systemd/system";
  EXPECT_EQ(ReadFileBytes(units + "/tarnwell.path"),
            ReadFileBytes(source + "/dist/systemd/tarnwell.path"));
  const std::string service = ReadFileBytes(units + "/tarnwell.service");
  const std::string execStart =
      "\nExecStart=" + (prefix / "bin/tarnwell") + " --kept-exit=75 -C/etc/tarnwell/TARNWELL.CFG\n";
  EXPECT_NE(service.find(execStart), std::string::npos) << service;
  const std::string faxin = prefix / "bin/tarnwell-faxin";
  for (const char* hook : {"mgetty-new-fax", "hylafax-faxrcvd"}) {
    const std::string path = prefix / (std::string("libexec/tarnwell/") + hook);
    EXPECT_NE(ReadFileBytes(path).find("\nexec " + faxin + " --"), std::string::npos) << hook;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none) << hook;
  }
  const std::string dialplan =
      ReadFileBytes(prefix / "share/tarnwell/asterisk/extensions-tarnwell.conf");
  EXPECT_NE(dialplan.find("System(" + faxin + " --asterisk"), std::string::npos) << dialplan;
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
    const std::string verify = "systemd-analyze verify --man=no '" + units + "/tarnwell.path' '" +
                               units + "/tarnwell.service' >'" + (prefix / "verify.out") + "' 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << ReadFileBytes(prefix / "verify.out");
  }

  // The system's configuration as the package writes it from the installed template:
  // the defaults it includes, with the installed cover template, are read as they
  // stand, and a line of the site's own wins over a default (LOG_FILE above the
  // INCLUDE line, its first line counting; any other keyword below it).
  const std::string data = prefix / "share/tarnwell";
  EXPECT_EQ(ReadFileBytes(data + "/cover.tpl"),
            ReadFileBytes(source + "/examples/setup/cover.tpl"));
  std::string config = ReadFileBytes(data + "/TARNWELL.CFG.template");
  const std::string include = "\nINCLUDE " + data + "/defaults.cfg\n";
  ASSERT_NE(config.find(include), std::string::npos) << config;
  config.insert(config.find(include) + 1, "LOG_FILE act.log\n");
  config +=
      "ADDRESS 2:203/42\nSYSOP_NAME The Sysop\nFAXIN_LOG fax.log\nNETMAIL_PATH "
      "netmail\nFAX_INBOUND in\n"
      "FD_PATH fd\n";
  const std::string site = prefix / "site";
  for (const char* folder : {"", "/netmail", "/in", "/fd"}) fs::create_directory(site + folder);
  testing::WriteFileBytes(site + "/TARNWELL.CFG", config);
  testing::RunOptions options;
  options.Binary = prefix / "bin/tarnwell";
  options.WorkingDir = site;
  const testing::RunResult check = testing::RunBinary({"--check", "-CTARNWELL.CFG"}, options);
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout << check.Stderr;
  const std::string defaults = data + "/defaults.cfg:";
  const std::vector<std::string> settings = {
      "  FAXIN_LOG           fax.log  (TARNWELL.CFG:",
      "  COVERPAGE_TEMPLATE  " + data + "/cover.tpl  (" + defaults,
      "  LOG_FILE            act.log  (TARNWELL.CFG:", "  LOG_TYPE            FD  (" + defaults};
  for (const std::string& setting : settings) {
    EXPECT_NE(check.Stdout.find(setting), std::string::npos) << setting << "\n" << check.Stdout;
  }
  options.WorkingDir.clear();

  testing::RunResult help = testing::RunBinary({"/?"}, options);
  EXPECT_EQ(help.ExitCode, 0) << help.Stderr;
  EXPECT_NE(help.Stdout.find("Command Line Options"), std::string::npos);
  options.Binary = prefix / "bin/tarnwell-dump";
  help = testing::RunBinary({"--help"}, options);
  EXPECT_EQ(help.ExitCode, 0) << help.Stderr;
  EXPECT_TRUE(help.Stdout.starts_with("Usage: tarnwell-dump")) << help.Stdout;
  options.Binary = prefix / "bin/tarnwell-faxin";
  help = testing::RunBinary({"--help"}, options);
  EXPECT_EQ(help.ExitCode, 0) << help.Stderr;
  EXPECT_TRUE(help.Stdout.starts_with("Usage: tarnwell-faxin")) << help.Stdout;
}

}  // namespace
}  // namespace tarnwell
