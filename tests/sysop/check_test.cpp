// SPDX-License-Identifier: GPL-2.0-or-later
// The mistakes a new sysop makes, on the built programs: --check names each by file and
// line with its mend and fails; the run warns of the same on standard error, once, and
// keeps its console; --help and --version print and run nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

std::string Program(const std::string& name) {
  return (fs::path(TARNWELL_BINARY).parent_path() / name).string();
}

// A set-up that checks clean: six lines, every folder there.
struct CheckSetup {
  E2eDir e2e;
  CheckSetup() {
    for (const char* folder : {"netmail", "fd", "in"}) fs::create_directory(e2e.InWork(folder));
  }
  void Configure(const std::string& extra, const std::string& cover = "A fax for @sysopname@.\n") {
    e2e.Write("TARNWELL.CFG",
              "FAXIN_LOG fax.log\nNETMAIL_PATH netmail\nFAX_INBOUND in\nFD_PATH fd\n"
              "SYSOP_NAME The Sysop\nADDRESS 2:203/42\n" +
                  extra);
    e2e.Write("cover.tpl", cover);
  }
  RunResult Check(const std::string& program = "tarnwell") const {
    RunOptions options;
    options.Binary = Program(program);
    return e2e.Run({"--check"}, options);
  }
};

TEST(Check, EachMistakeIsNamedByFileAndLineAndWarnedOfInTheRun) {
  const std::string seven = "TARNWELL.CFG:7: ";
  const std::string template1 = "cover.tpl:1: ";
  struct Case {
    std::string line;   // the configuration's seventh line
    std::string cover;  // the template, when the case is in it
    std::string fault;  // the check's line, "error: " or "warning: " after the place
    bool runWarns;      // the run warns of it on standard error
  };
  const std::string addressForm =
      "write zone:net/node, then .point and @domain if any (2:250/100.1@fidonet)";
  const Case cases[] = {
      {"NETMAIL_DIR netmail", "",
       seven +
           "error: unknown keyword NETMAIL_DIR, so the line is ignored: did you mean NETMAIL_PATH?",
       true},
      {"SYSOPNAME The Sysop", "",
       seven + "error: unknown keyword SYSOPNAME, so the line is ignored: did you mean SYSOP_NAME?",
       true},
      {"adress 2:203/42", "",
       seven + "error: unknown keyword adress, so the line is ignored: did you mean ADDRESS?",
       true},
      {"COVER_TEMPLATE cover.tpl", "",
       seven + "error: unknown keyword COVER_TEMPLATE, so the line is ignored: did you mean "
               "COVERPAGE_TEMPLATE?",
       true},
      {"LOGFILE act.log", "",
       seven + "error: unknown keyword LOGFILE, so the line is ignored: did you mean LOG_FILE?",
       true},
      {"Hello there", "",
       seven + "error: unknown keyword Hello, so the line is ignored: start a comment with ;",
       true},
      {"LOG_FILE\tact.log", "",
       seven + "error: LOG_FILE and its value are joined by a tab, so the line is ignored: put a "
               "space between them",
       true},
      {"ADDRESS 2:203/4x2", "",
       seven + "error: ADDRESS 2:203/4x2 is not an address, so nothing is posted: " + addressForm,
       true},
      {"ADDRESS 2:203/0", "",
       seven + "error: ADDRESS 2:203/0 is node 0, the host of a net: give this system's own node "
               "number",
       true},
      {"ADDRESS 2:250/100", "",
       seven + "error: ADDRESS 2:250/100 is the example of the shipped configuration, some other "
               "system's address: "
               "give this system's own",
       true},
      {"FAX_INBOUND in/" + std::string(56, 'i'), "",
       seven + "error: FAX_INBOUND is 60 characters long with its separator: a cover page's "
               "subject holds 59 before "
               "the fax file's name, so no fax is posted or entered; use a shorter path",
       true},
      {"SYSOP_NAME " + std::string(36, 's'), "",
       seven + "error: SYSOP_NAME is 36 characters long: only the first 35 reach a message", true},
      {"FAXIN_LOG My Faxes/fax.log", "",
       seven + "error: FAXIN_LOG takes one word, so everything from \"Faxes/fax.log\" on is "
               "ignored: a value cannot "
               "hold a space (begin a comment with ;)",
       true},
      {"LOG_TYPE XYZ", "",
       seven + "error: LOG_TYPE XYZ is none of FD, BINK, QUICK and DBRIDGE, so the style stays as "
               "it was",
       true},
      {"NETMAIL_PATH mail", "",
       seven + "error: NETMAIL_PATH mail/: no such folder (No such file or directory); make it, or "
               "name the right one",
       false},
      {"COVERPAGE_TEMPLATE cover.tpl", "Fax for @sysopnme@\n",
       template1 + "error: unknown token @sysopnme@, left in the page as written: did you mean "
                   "@sysopname@?",
       true},
      {"COVERPAGE_TEMPLATE cover.tpl", "Date @FAXDATE@\n",
       template1 +
           "error: unknown token @FAXDATE@, left in the page as written: did you mean @faxdate@?",
       true},
      {"COVERPAGE_TEMPLATE cover.tpl", "Pages @padR(5, \"@numpages@\")\n",
       template1 + "error: the pad statement at column 7 has no quote right after its comma, so "
                   "its text is lost: "
                   "write it as @padL(20,\"text\")",
       true},
      {"COVERPAGE_TEMPLATE cover.tpl", "From @padL(20,\"@remoteid@\")\n",
       template1 + "warning: the pad statement at column 6 holds @remoteid@, whose value may hold "
                   "a ) or a quote and "
                   "then breaks it: set it outside a pad statement",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " | " + c.cover);
    CheckSetup setup;
    setup.Configure(c.line + "\n", c.cover.empty() ? "A fax.\n" : c.cover);
    fs::create_directory(setup.e2e.InWork("in/" + std::string(56, 'i')));
    const RunResult check = setup.Check();
    const bool error = c.fault.find(": error: ") != std::string::npos;
    EXPECT_EQ(check.ExitCode, error ? 1 : 0) << check.Stdout;
    EXPECT_TRUE(check.Stdout.starts_with(c.fault + "\n\nSettings the run would use:\n"))
        << check.Stdout;
    if (!c.runWarns) continue;
    setup.e2e.Write("fax.log", FaxLog({"FAX0001.FAX"}));
    const RunResult run = setup.e2e.RunAtFixedTime({});
    std::string warning = "tarnwell: " + c.fault;
    warning.replace(warning.find(error ? "error: " : "warning: "), error ? 7 : 9, "warning: ");
    EXPECT_TRUE(run.Stderr.starts_with(warning + "\n")) << run.Stderr;
    EXPECT_EQ(run.Stderr.find(warning, warning.size()), std::string::npos)
        << "warned twice: " << run.Stderr;
    EXPECT_EQ(run.Stdout.find("warning"), std::string::npos) << run.Stdout;
  }
}

TEST(Check, ACleanSetUpShowsItsSettings) {
  CheckSetup setup;
  setup.Configure(
      "; the byte-order mark before line 1 hides no keyword\nCOVERPAGE_TEMPLATE cover.tpl\n"
      "SYSOP_NAME J\xC3\xB6rg M\xC3\xBCller\n");
  // The mark at the top of the file, before the first keyword.
  const std::string config = ReadFileBytes(setup.e2e.InWork("TARNWELL.CFG"));
  setup.e2e.Write("TARNWELL.CFG", "\xEF\xBB\xBF" + config);
  const RunResult check = setup.Check();
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout;
  const std::string runsAs =
      ::geteuid() == 0 ? "  runs as             root, the netmail folder's owner\n" : "";
  EXPECT_EQ(check.Stdout,
            "Settings the run would use:\n"
            "  configuration       TARNWELL.CFG\n" +
                runsAs +
                "  FAXIN_LOG           fax.log  (TARNWELL.CFG:1)\n"
                "  FAX_INBOUND         in/  (TARNWELL.CFG:3)\n"
                "  ADDRESS             2:203/42  (TARNWELL.CFG:6)\n"
                "  SYSOP_NAME          J\xC3\xB6rg M\xC3\xBCller  (TARNWELL.CFG:9)\n"
                "  BBSNAME             (none: @bbsname@ is left empty)\n"
                "  NETMAIL_PATH        netmail/  (TARNWELL.CFG:2)\n"
                "  FD_PATH             fd/  (TARNWELL.CFG:4)\n"
                "  USE_ML_HISTORY      no\n"
                "  COVERPAGE_TEMPLATE  cover.tpl  (TARNWELL.CFG:8)\n"
                "  LOG_FILE            (none: no activity log)\n"
                "  LOG_TYPE            FD\n"
                "  FAILED_FAX_NOTICE   no\n"
                "\n"
                "TARNWELL.CFG: no errors\n");
  EXPECT_TRUE(ListDir(setup.e2e.InWork("netmail")).empty());
}

// --help and --version print and end with 0, whatever else stands on the line: the
// receive log in the current folder stays unread.
TEST(Check, HelpAndVersionRunNothing) {
  CheckSetup setup;
  setup.Configure("");
  const std::string log = FaxLog({"FAX0001.FAX"});
  setup.e2e.Write("fax.log", log);
  for (const std::string program : {"tarnwell", "tarnwell-faxin", "tarnwell-dump"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"/Cother.cfg", "--help"}}) {
      if (program != "tarnwell" && args.size() > 1) continue;
      SCOPED_TRACE(program + " " + args.back());
      RunOptions options;
      options.Binary = Program(program);
      const RunResult r = setup.e2e.Run(args, options);
      EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
      EXPECT_EQ(r.Stderr, "");
      EXPECT_TRUE(r.Stdout.starts_with(args.back() == "--help" ? "Usage: " + program + " "
                                                               : program + " (TARNWELL) 1.00\n"))
          << r.Stdout;
    }
  }
  EXPECT_EQ(ReadFileBytes(setup.e2e.InWork("fax.log")), log);
  EXPECT_TRUE(ListDir(setup.e2e.InWork("netmail")).empty());
}

// tarnwell-faxin checks what it uses, and refuses an inbound folder too long for the
// subject where it is configured, placing nothing.
TEST(Check, FaxInChecksItsFoldersAndRefusesALongInbound) {
  CheckSetup setup;
  setup.Configure("FAXIN_LOG spool/fax.log\n");
  RunResult check = setup.Check("tarnwell-faxin");
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(check.Stdout.starts_with(
      "TARNWELL.CFG:7: error: FAXIN_LOG spool: no such folder (No such file or "
      "directory); make it, or name the right one\n\nSettings tarnwell-faxin would use:\n"))
      << check.Stdout;

  const std::string inbound = "in/" + std::string(56, 'i');
  fs::create_directory(setup.e2e.InWork(inbound));
  setup.Configure("FAX_INBOUND " + inbound + "\n");
  RunOptions options;
  options.Binary = Program("tarnwell-faxin");
  setup.e2e.Write("page.g3", std::string(100, '\0'));
  const RunResult in = setup.e2e.Run({"--mgetty", "0", "sender", "1", "page.g3"}, options);
  EXPECT_EQ(in.ExitCode, 1);
  EXPECT_NE(in.Stderr.find("tarnwell-faxin: FAX_INBOUND in TARNWELL.CFG:7 is longer than 59 "
                           "characters, too long for a "
                           "cover page's subject\n"),
            std::string::npos)
      << in.Stderr;
  EXPECT_TRUE(ListDir(setup.e2e.InWork(inbound)).empty());
  EXPECT_FALSE(PathExists(setup.e2e.InWork("fax.log")));
}

// A configuration found nowhere is told with every place looked at.
TEST(Check, AMissingConfigurationNamesEveryPlaceSearched) {
  if (PathExists("/etc/tarnwell/TARNWELL.CFG"))
    GTEST_SKIP() << "the system's configuration is installed";
  E2eDir e2e;
  const std::string beside = fs::path(TARNWELL_BINARY).parent_path().string() + "/TARNWELL.CFG";
  const std::string places =
      "TARNWELL.CFG in the current folder, " + beside + " and /etc/tarnwell/TARNWELL.CFG";
  const RunResult run = e2e.Run({});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Stderr, "tarnwell: no configuration file: looked for " + places +
                            "; name one with -C<cfgname>\n");
  RunOptions options;
  options.Binary = Program("tarnwell");
  const RunResult check = e2e.Run({"--check"}, options);
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_EQ(check.Stdout, beside +
                              ": error: cannot be opened (No such file or directory); looked for " +
                              places + ": name one with -C\n");
  options.Binary = Program("tarnwell-faxin");
  const RunResult in = e2e.Run({"page.tif"}, options);
  EXPECT_EQ(in.ExitCode, 1);
  EXPECT_TRUE(in.Stderr.starts_with("tarnwell-faxin: cannot open the configuration " + beside +
                                    " (looked for " + places + ")\n"))
      << in.Stderr;
}

}  // namespace
}  // namespace tarnwell::testing
