// SPDX-License-Identifier: GPL-2.0-or-later
// The built tarnwell-faxin, then tarnwell, in a scratch set-up: each of the three hook
// forms ends in one cover page that names the placed file and shows what the input
// gave; bad input is refused with nothing left behind; two faxes entered at the same
// moment as a run are each posted once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fax_files.h"
#include "spandsp_call.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::ListDir;
using testing::MessageFiles;
using testing::PathExists;
using testing::ReadFileBytes;
using testing::ReadStoredMessage;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::StoredMessage;
using testing::WriteFileBytes;

std::string FaxInBinary() {
  return (fs::path(TARNWELL_BINARY).parent_path() / "tarnwell-faxin").string();
}

// A template that sets every figure of the call in a column of its own, so that each
// shows as the receiver gave it.
constexpr const char* kColumns =
    "   Sent by      @padL(20,\"@remoteid@\")   Pages     @padR(5,\"@numpages@\")\n"
    "   Received     @faxdate@ at @faxtime@         Transfer  @transfertime@\n"
    "   Speed        @padR(5,\"@baudrate@\") bps              Mode      @faxdensity@\n"
    "   File         @filename@, @filesize@ bytes\n"
    "   Status       @faxstatus@\n";

class FaxIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
    fs::create_directories(dir / "fax/in");
    fs::create_directories(dir / "netmail");
    WriteFileBytes(dir / "cover.tpl", kColumns);
    WriteFileBytes(dir / "TARNWELL.CFG", Configuration());
  }

  static std::string Configuration(const std::string& without = "") {
    std::string config;
    for (const char* line : {"FAXIN_LOG fax/FAXIN.LOG", "FAX_INBOUND fax/in",
                             "NETMAIL_PATH netmail", "COVERPAGE_TEMPLATE cover.tpl",
                             "SYSOP_NAME The Sysop", "BBSNAME North Node", "ADDRESS 2:250/100"}) {
      if (without.empty() || !std::string(line).starts_with(without))
        config += std::string(line) + "\r\n";
    }
    return config;
  }

  RunResult FaxInRun(const std::vector<std::string>& args, const std::string& workingDir = "") {
    RunOptions options;
    options.Binary = FaxInBinary();
    options.WorkingDir = workingDir.empty() ? dir.Path() : workingDir;
    return RunBinary(args, options);
  }

  RunResult Tarnwell() {
    RunOptions options;
    options.WorkingDir = dir.Path();
    return RunBinary({}, options);
  }

  // The one message posted, with the checks every form shares: its subject names the
  // placed file, which holds pages pages.
  StoredMessage OnlyMessage(const std::string& placed, int pages,
                            const std::string& inbound = "fax/in/") {
    const std::vector<std::string> messages = MessageFiles(dir / "netmail");
    EXPECT_EQ(messages.size(), 1u);
    if (messages.size() != 1) return {};
    StoredMessage message = ReadStoredMessage(messages[0]);
    EXPECT_EQ(message.Subject, inbound + placed);
    EXPECT_EQ(testing::TiffPages(dir / ("fax/in/" + placed)), pages);
    return message;
  }

  std::string Size(const std::string& placed) {
    return std::to_string(fs::file_size(dir / ("fax/in/" + placed)));
  }

  ScratchDir dir;
};

// A line of the cover page template, as the message shows it.
bool Shows(const StoredMessage& message, const std::string& text) {
  return message.Body.find(text) != std::string::npos;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The System() command of the shipped Asterisk dialplan, as its h extension builds it:
// each Set(A=...) line in turn, then the System() line with ${A} put in.
std::string DialplanAsteriskCommand() {
  const std::string dialplan = ReadFileBytes(std::string(TARNWELL_SOURCE_DIR) +
                                             "/dist/asterisk/extensions-tarnwell.conf.in");
  std::size_t at = dialplan.find("exten => h,1,");
  std::string gathered;
  std::string command;
  while (at != std::string::npos && at < dialplan.size() && command.empty()) {
    const std::size_t end = dialplan.find('\n', at);
    const std::string line = dialplan.substr(at, end - at);
    const std::size_t open = line.find('(') + 1;
    const std::string argument =
        line.substr(open, line.size() - open - 1);  // without the closing parenthesis
    if (line.find(",Set(A=") != std::string::npos) {
      gathered = Replaced(argument.substr(2), "${A}", gathered);
    } else if (line.find(",System(") != std::string::npos) {
      command = Replaced(argument, "${A}", gathered);
    } else if (line.find(",GotoIf(") == std::string::npos) {
      return "";
    }
    at = end + 1;
  }
  return Replaced(command, "@TARNWELL_BINDIR@/", "/usr/bin/");
}

// "mm:ss" of a transfer time.
std::string MinutesSeconds(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

std::string PaddedRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

TEST_F(FaxIn, TiffFileWithItsTags) {
  testing::TiffFaxRecipe recipe;  // two fine 1-D pages from +1 555 0142, 75 seconds at 14400
  const std::string fax = testing::TiffFax(dir, "received.tif", recipe);
  const RunResult in = FaxInRun({"received.tif"});
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  EXPECT_EQ(in.Stdout, "tarnwell-faxin: fax/in/FAX00001.TIF entered in fax/FAXIN.LOG\n");
  EXPECT_EQ(ReadFileBytes(dir / "fax/in/FAX00001.TIF"), ReadFileBytes(fax));
  ASSERT_EQ(Tarnwell().ExitCode, 0);

  const StoredMessage message = OnlyMessage("FAX00001.TIF", 2);
  EXPECT_TRUE(Shows(message, "Sent by      +1 555 0142            Pages         2"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "Received     03-07 at 08:41         Transfer  01:15"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "Speed        14400 bps              Mode      Hi-1D"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "File         FAX00001.TIF, " + Size("FAX00001.TIF") + " bytes"))
      << message.Body;
}

// A fax of 10,000,000 bytes or more, too wide for the size column's seven digits: two
// fine pages of one-pixel stripes, some 12 MB, which the cover page shows to the byte.
TEST_F(FaxIn, ASizeTooWideForItsDigitsIsShownTrue) {
  const std::string page = dir / "stripes.tif";
  ASSERT_TRUE(testing::Shell(
      "pbmmake -gray 1728 1 | pnmtile 1728 6000 | pnmtotiff -g3 -rowsperstrip 100000 > '" + page +
      "' 2>/dev/null && tiffcp '" + page + "' '" + page + "' '" + (dir / "big.tif") + "'"));
  ASSERT_GE(fs::file_size(dir / "big.tif"), 10'000'000u);
  const RunResult in = FaxInRun({"big.tif"});
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  EXPECT_EQ(in.Stderr, "");
  ASSERT_EQ(Tarnwell().ExitCode, 0);
  const StoredMessage message = OnlyMessage("FAX00001.TIF", 2);
  EXPECT_TRUE(Shows(message, "File         FAX00001.TIF, " + Size("FAX00001.TIF") + " bytes"))
      << message.Body;
}

TEST_F(FaxIn, OptionsOverrideTheFile) {
  testing::TiffFaxRecipe recipe;
  recipe.Fine = false;
  recipe.Coding = "g4";
  testing::TiffFax(dir, "received.tif", recipe);
  WriteFileBytes(dir / "fax/in/fax00001.tif", "an older fax in small letters");
  const RunResult in =
      FaxInRun({"--from", "OFFICE", "--bps", "9600", "--seconds", "130", "received.tif"});
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  ASSERT_EQ(Tarnwell().ExitCode, 0);

  const StoredMessage message = OnlyMessage("FAX00002.TIF", 2);
  EXPECT_TRUE(Shows(message, "Sent by      OFFICE               ")) << message.Body;
  EXPECT_TRUE(Shows(message, "Transfer  02:10")) << message.Body;
  EXPECT_TRUE(Shows(message, "Speed         9600 bps              Mode      Lo-2D"))
      << message.Body;
}

TEST_F(FaxIn, MgettyPagesAndRun) {
  const std::string first = testing::G3Page(dir, "ff1234.01", "first page");
  const std::string second = testing::G3Page(dir, "ff1234.02", "second page", true);
  // A call that ended with a non-zero hang-up code is entered, but not as finished.
  RunResult in = FaxInRun({"--mgetty", "20", "BROKEN", "1", first});
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  EXPECT_TRUE(
      ReadFileBytes(dir / "fax/FAXIN.LOG").ends_with("BROKEN                 1  ABORTED\r\n"));
  in = FaxInRun({"--run", "--mgetty", "0", "+49 30 1234", "2", first, second});
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  // --run hands over to tarnwell, whose console follows.
  EXPECT_NE(in.Stdout.find("Erasing: fax/FAXIN.LOG"), std::string::npos) << in.Stdout;

  const StoredMessage message = OnlyMessage("FAX00002.TIF", 2);
  EXPECT_TRUE(Shows(message, "Sent by      +49 30 1234            Pages         2"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "Speed            0 bps              Mode      Hi-1D"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "File         FAX00002.TIF, " + Size("FAX00002.TIF") + " bytes"))
      << message.Body;
}

TEST_F(FaxIn, HylafaxReceivedFileFinishedOrNot) {
  ScratchDir spool;
  fs::create_directories(spool / "recvq");
  testing::TiffFaxRecipe recipe;
  recipe.Pages = 3;
  recipe.Fine = false;
  recipe.Coding = "g3:2d";
  // As HylaFAX's receiver tags a file: the caller's number and name after the station
  // id, the rate (14400) in its current encoding, each page's receive time.
  recipe.Description = "HYLA SENDER\n5550199\nACME CORP";
  recipe.Params = std::to_string((1u << 21) | (5u << 3));
  for (const char* name : {"recvq/fax00007.tif", "recvq/fax00008.tif"}) {
    const std::string path = testing::TiffFax(spool, name, recipe);
    for (int page = 1; page < recipe.Pages; ++page) {
      ASSERT_TRUE(
          testing::Shell("tiffset -d " + std::to_string(page) + " -s 34910 75 '" + path + "'"));
    }
  }
  const std::string config = dir / "TARNWELL.CFG";
  // The received-fax command runs in the spool folder, its QFILE relative to it; the
  // configuration's relative paths are taken from where tarnwell-faxin runs.
  const std::string absolute =
      "FAXIN_LOG " + (dir / "fax/FAXIN.LOG") + "\r\nFAX_INBOUND " + (dir / "fax/in") + "\r\n";
  WriteFileBytes(config, Configuration() + absolute);
  RunResult in = FaxInRun(
      {"-c", config, "--hylafax", "recvq/fax00007.tif", "ttyS0", "00000123", ""}, spool.Path());
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  in = FaxInRun(
      {"-c", config, "--hylafax", "recvq/fax00008.tif", "ttyS0", "00000124", "RSPREC error"},
      spool.Path());
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  ASSERT_EQ(Tarnwell().ExitCode, 0);

  // The failed call is in the log and its file in place, but only the finished one is posted.
  EXPECT_EQ(ListDir(dir / "fax/in"), (std::vector<std::string>{"FAX00001.TIF", "FAX00002.TIF"}));
  const StoredMessage message = OnlyMessage("FAX00001.TIF", 3, dir / "fax/in/");
  EXPECT_TRUE(Shows(message, "Sent by      HYLA SENDER            Pages         3"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "Received     03-07 at 08:41         Transfer  03:45"))
      << message.Body;
  EXPECT_TRUE(Shows(message, "Speed        14400 bps              Mode      Lo-2D"))
      << message.Body;
}

// Real calls made with spandsp as Asterisk's ReceiveFax makes them, over audio and
// T.38, each entered by the shipped dialplan's command line run by a shell with the
// values Asterisk would put in it: the cover page shows every figure of the call.
TEST_F(FaxIn, AsteriskCallsOverAudioAndT38) {
  if (!testing::SpandspPresent()) GTEST_SKIP() << "built without spandsp (Debian: libspandsp-dev)";
  const std::string dialplanCommand = DialplanAsteriskCommand();
  ASSERT_NE(dialplanCommand.find("--asterisk"), std::string::npos) << dialplanCommand;
  struct Case {
    const char* Name;
    bool T38, Ecm;
    int Rate, Pages;
    bool Fine;
    int DropAfterPages;  // > 0: the line goes dead then, and the call fails
  };
  const Case cases[] = {
      {"audio, V.17, 1 normal page", false, false, 14400, 1, false, 0},
      {"audio, V.29, ECM, 3 fine pages", false, true, 9600, 3, true, 0},
      {"audio, V.27ter, 2 fine pages", false, false, 4800, 2, true, 0},
      {"T.38, 14400, ECM, 5 fine pages", true, true, 14400, 5, true, 0},
      {"T.38, 9600, 2 normal pages", true, false, 9600, 2, false, 0},
      {"T.38, 4800, ECM, 1 fine page", true, true, 4800, 1, true, 0},
      {"audio, the line drops after page 2 of 3", false, false, 14400, 3, true, 2},
      {"T.38, ECM, the line drops after page 1 of 2", true, true, 9600, 2, false, 1},
  };
  // A sender's id that a shell would take apart; it comes from the file, never a shell.
  const std::string sender = "ACME Co. +1-555;$x'`";
  int posted = 0;
  int placed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TiffFaxRecipe recipe;
    recipe.Pages = c.Pages;
    recipe.Fine = c.Fine;
    const std::string send = testing::TiffFax(dir, "send.tif", recipe);
    testing::SpandspCallSetup setup;
    setup.SendFile = send;
    setup.ReceiveFile = dir / "asterisk.tif";
    setup.SenderId = sender;
    setup.T38 = c.T38;
    setup.Ecm = c.Ecm;
    setup.Rate = c.Rate;
    setup.DropAfterPages = c.DropAfterPages;
    fs::remove(setup.ReceiveFile);
    testing::SpandspCallReport call;
    std::string problem;
    ASSERT_TRUE(testing::MakeSpandspCall(setup, call, problem)) << problem;
    const bool good = call.Completion == 0;
    ASSERT_EQ(good, c.DropAfterPages == 0) << call.CompletionText;
    ASSERT_EQ(call.PagesReceived, good ? c.Pages : c.DropAfterPages);
    ASSERT_EQ(call.BitRate, c.Rate);
    ASSERT_EQ(call.RemoteId, sender);

    // What Asterisk puts in the dialplan's line, run where the configuration is; then
    // a run of tarnwell, as tarnwell.service makes it.
    std::string command = dialplanCommand;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"/usr/bin/tarnwell-faxin", FaxInBinary()},
             {"${FAX}", setup.ReceiveFile},
             {"${FAXOPT(status)}", good ? "SUCCESS" : "FAILED"},
             {"${FAXOPT(pages)}", std::to_string(call.PagesReceived)},
             {"${FAXOPT(rate)}", std::to_string(call.BitRate)},
             {"$[${EPOCH} - ${START}]", std::to_string(call.CallSeconds)},
             {"${FAXOPT(statusstr)}", call.CompletionText}}) {
      command = Replaced(command, from, to);
    }
    ASSERT_EQ(command.find("${"), std::string::npos) << command;
    RunOptions shell;
    shell.Binary = "/bin/sh";
    shell.WorkingDir = dir.Path();
    const RunResult in = RunBinary({"-c", command}, shell);
    ASSERT_EQ(in.ExitCode, 0) << command << "\n" << in.Stdout << in.Stderr;
    EXPECT_EQ(in.Stderr, "");
    const std::string name = "FAX0000" + std::to_string(++placed) + ".TIF";
    EXPECT_EQ(ReadFileBytes(dir / ("fax/in/" + name)), ReadFileBytes(setup.ReceiveFile));
    EXPECT_EQ(testing::TiffPages(dir / ("fax/in/" + name)), call.PagesReceived);
    if (!good) {
      EXPECT_NE(in.Stdout.find("the call failed (FAILED: " + call.CompletionText + "); its " +
                               std::to_string(call.PagesReceived) +
                               " whole pages are entered as ABORTED"),
                std::string::npos)
          << in.Stdout;
      const std::string log = ReadFileBytes(dir / "fax/FAXIN.LOG");
      EXPECT_TRUE(log.ends_with(name + " " + sender + " " +
                                PaddedRight(std::to_string(call.PagesReceived), 3) +
                                "  ABORTED\r\n"))
          << log;
      ASSERT_EQ(Tarnwell().ExitCode, 0);
      EXPECT_EQ(MessageFiles(dir / "netmail").size(), static_cast<std::size_t>(posted));
      continue;
    }
    ASSERT_EQ(Tarnwell().ExitCode, 0);
    const std::vector<std::string> messages = MessageFiles(dir / "netmail");
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(++posted));
    RunOptions dump;
    dump.Binary = (fs::path(TARNWELL_BINARY).parent_path() / "tarnwell-dump").string();
    dump.WorkingDir = dir.Path();
    const RunResult shown = RunBinary({messages.back()}, dump);
    ASSERT_EQ(shown.ExitCode, 0) << shown.Stderr;
    const std::string& body = shown.Stdout;
    EXPECT_NE(body.find("fax/in/" + name), std::string::npos) << body;
    EXPECT_NE(body.find("Sent by      " + sender + "   Pages     " +
                        PaddedRight(std::to_string(call.PagesReceived), 5)),
              std::string::npos)
        << body;
    // The transfer time is the call's, as the dialplan measures it, not the sum of the
    // page times the fax engine writes, which leaves out the call's set-up.
    int pageSeconds = 0;
    for (int page : call.PageSeconds) pageSeconds += page;
    ASSERT_GT(call.CallSeconds, pageSeconds);
    EXPECT_NE(body.find("Received     12-24 at 08:39         Transfer  " +
                        MinutesSeconds(call.CallSeconds)),
              std::string::npos)
        << body;
    // spandsp stores every page 2-D, whatever the line's coding.
    EXPECT_NE(body.find("Speed        " + PaddedRight(std::to_string(call.BitRate), 5) +
                        " bps              Mode      " + (c.Fine ? "Hi" : "Lo") + "-2D"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("File         " + name + ", " + Size(name) + " bytes"), std::string::npos)
        << body;
    EXPECT_NE(body.find("Status       FINISHED"), std::string::npos) << body;
  }
}

TEST_F(FaxIn, ASenderIdCannotForgeALine) {
  testing::FaxLineFields forged;
  forged.FileName = "FORGED.TIF";
  forged.RemoteId = "forged";
  const std::string sender = "X\r\n" + testing::FaxLine(forged) + "\r\n";
  const std::string page = testing::G3Page(dir, "fn1.01", "page");
  const RunResult in = FaxInRun({"--mgetty", "0", sender, "1", page});
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  EXPECT_NE(in.Stderr.find("warning: the sender is wider than its column"), std::string::npos)
      << in.Stderr;
  const std::string log = ReadFileBytes(dir / "fax/FAXIN.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  ASSERT_EQ(Tarnwell().ExitCode, 0);
  const StoredMessage message = OnlyMessage("FAX00001.TIF", 1);
  EXPECT_TRUE(Shows(message, "Sent by      X  05-17 13:45 01:02   ")) << message.Body;
}

TEST_F(FaxIn, BadInputIsRefusedWithNothingLeftBehind) {
  const std::string good = testing::G3Page(dir, "fn1.01", "good page");
  const std::string tiff = testing::TiffFax(dir, "good.tif", {});
  testing::TiffFaxRecipe twoD;
  twoD.Coding = "g3:2d";
  testing::TiffFax(dir, "good2d.tif", twoD);
  WriteFileBytes(dir / "huge.tif", ReadFileBytes(tiff));
  fs::resize_file(dir / "huge.tif", 16 * 1024 * 1024);
  const std::string bytes = ReadFileBytes(tiff);
  WriteFileBytes(dir / "text.tif", "Date  Time  Xfer\r\n");
  WriteFileBytes(dir / "cut.tif", bytes.substr(0, bytes.size() / 2));
  WriteFileBytes(dir / "fn1.02", std::string(3000, '\x55'));
  WriteFileBytes(dir / "nolog.cfg", Configuration("FAXIN_LOG"));
  WriteFileBytes(dir / "noinbound.cfg", Configuration("FAX_INBOUND"));
  WriteFileBytes(dir / "nofolder.cfg",
                 Configuration("FAX_INBOUND") + "FAX_INBOUND fax/missing\r\n");
  WriteFileBytes(dir / "logfolder.cfg",
                 Configuration("FAXIN_LOG") + "FAXIN_LOG missing/FAXIN.LOG\r\n");
  fs::create_directories(dir / "adir.tif");
  // A raw page larger than a page may be, and pages that together hold more than a fax
  // may; each refused before it is read.
  std::vector<std::string> fivePages = {"--mgetty", "0", "ID", "5"};
  for (int i = 1; i <= 6; ++i) {
    const std::string big = dir / ("fn2.0" + std::to_string(i));
    WriteFileBytes(big, "");
    fs::resize_file(big, (i == 6 ? 9 : 7) * 1024 * 1024);
    if (i <= 5) fivePages.push_back(big);
  }

  struct Case {
    std::vector<std::string> Args;
    std::string Message;
    int ExitCode = 1;
    // What the system said failed, on the line after a refusal (exit code 1): "@"
    // stands for the folder of the run; "" when no system call failed.
    std::string Why = "";
  };
  const std::string noSuchFile = ": No such file or directory";
  const Case cases[] = {
      {{"text.tif"}, "text.tif: not a TIFF file"},
      {{"cut.tif"}, "cut.tif: truncated or damaged TIFF file"},
      {{"missing.tif"}, "missing.tif: no such file", 1, "open: @/missing.tif" + noSuchFile},
      {{"adir.tif"}, "adir.tif: cannot be read", 1, "open: @/adir.tif: Is a directory"},
      {{"--mgetty", "0", "ID", "2", good, dir / "fn1.02"},
       dir / "fn1.02" + " does not decode as G3 fax data"},
      // TIFF files whose strips carry EOLs, as tiffcp and HylaFAX write them, would
      // decode as one raw page; they are entered as TIFF files.
      {{"--mgetty", "0", "ID", "2", good, "good.tif"},
       "good.tif is a TIFF file, not a raw fax page: enter it as a TIFF fax file, without "
       "--mgetty"},
      {{"--mgetty", "0", "ID", "1", "good2d.tif"},
       "good2d.tif is a TIFF file, not a raw fax page: enter it as a TIFF fax file, without "
       "--mgetty"},
      {{"huge.tif"}, "huge.tif: too large for a fax (16 MB or more)"},
      {{"--mgetty", "0", "ID", "2", good}, "PAGES says 2 but 1 page files were given"},
      {{"--mgetty", "0", "ID", "two", good}, "PAGES must be a number, not 'two'"},
      {{"-c", "nolog.cfg", "good.tif"}, "the configuration nolog.cfg gives no FAXIN_LOG"},
      {{"-c", "noinbound.cfg", "good.tif"}, "the configuration noinbound.cfg gives no FAX_INBOUND"},
      {{"-c", "nofolder.cfg", "good.tif"},
       "the FAX_INBOUND folder fax/missing/ does not exist",
       1,
       "stat: @/fax/missing/" + noSuchFile},
      {{"-c", "missing.cfg", "good.tif"},
       "cannot open the configuration missing.cfg",
       1,
       "open: @/missing.cfg" + noSuchFile},
      {{"-c", "logfolder.cfg", "good.tif"},
       "cannot append to the receive log missing/FAXIN.LOG (DOS error 3); fax/in/FAX00001.TIF "
       "removed",
       1,
       "create: @/missing/FAXIN.LOG" + noSuchFile},
      {{"--mgetty", "0", "ID", "1", dir / "fn2.06"},
       dir / "fn2.06" + ": too large for a fax (a page of more than 8 MB)"},
      {fivePages,
       dir / "fn2.03" + ": too large for a fax (with the pages before it, 16 MB or more)"},
      {{"--asterisk", "missing.tif", "FAILED", "0", "", "31", "Timed", "out"},
       "the call failed (FAILED: Timed out) before a whole page was received; nothing to enter"},
      {{"--asterisk", "good.tif", "SUCCESS", "two", "14400", "31"},
       "--asterisk: PAGES must be a number, not 'two'",
       2},
      {{"--bps", "fast", "good.tif"}, "option '--bps' needs a number, not 'fast'", 2},
      {{"--hylafax", "good.tif", "ttyS0"}, "--hylafax needs QFILE DEVID COMMID ERRORMSG", 2},
      {{}, "no fax file given", 2},
  };
  for (const Case& c : cases) {
    const RunResult in = FaxInRun(c.Args);
    EXPECT_EQ(in.ExitCode, c.ExitCode) << c.Message;
    EXPECT_NE(in.Stderr.find("tarnwell-faxin: " + c.Message), std::string::npos) << in.Stderr;
    std::string why = c.Why;
    if (!why.empty()) {
      why.replace(why.find('@'), 1, fs::canonical(dir.Path()).string());
      why = "tarnwell-faxin: " + why + "\n";
    }
    if (c.ExitCode == 1) {
      EXPECT_EQ(in.Stderr.substr(in.Stderr.find('\n') + 1), why) << in.Stderr;
    }
    EXPECT_TRUE(ListDir(dir / "fax/in").empty()) << c.Message;
    EXPECT_FALSE(PathExists(dir / "fax/FAXIN.LOG")) << c.Message;
  }
}

// A log a DOS program left ending in a byte 26, one fax before that byte: the fax
// entered now goes in its place, and one run posts both, once each, and erases the log.
TEST_F(FaxIn, AFaxEnteredAfterALogsByte26IsPostedOnce) {
  const std::string page = testing::G3Page(dir, "fn1.01", "page");
  ASSERT_EQ(FaxInRun({"--mgetty", "0", "A", "1", page}).ExitCode, 0);
  const std::string log = dir / "fax/FAXIN.LOG";
  WriteFileBytes(log, ReadFileBytes(log) + "\x1A");
  ASSERT_EQ(FaxInRun({"--mgetty", "0", "B", "1", page}).ExitCode, 0);
  for (int run = 0; run < 2; ++run) {
    const RunResult result = Tarnwell();
    ASSERT_EQ(result.ExitCode, 0) << result.Stdout;
  }
  EXPECT_FALSE(PathExists(log));
  std::multiset<std::string> subjects;
  for (const std::string& file : MessageFiles(dir / "netmail"))
    subjects.insert(ReadStoredMessage(file).Subject);
  std::multiset<std::string> expected;
  for (const std::string& name : ListDir(dir / "fax/in")) expected.insert("fax/in/" + name);
  EXPECT_EQ(subjects.size(), 2u);
  EXPECT_EQ(subjects, expected);
}

TEST_F(FaxIn, TwoFaxesEnteredDuringARunArePostedOnceEach) {
  const std::string page = testing::G3Page(dir, "fn1.01", "page");
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    RunResult first, second, run;
    std::thread a([&] { first = FaxInRun({"--mgetty", "0", "A", "1", page}); });
    std::thread b([&] { second = FaxInRun({"--mgetty", "0", "B", "1", page}); });
    std::thread c([&] { run = Tarnwell(); });
    a.join();
    b.join();
    c.join();
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
    ASSERT_EQ(run.ExitCode, 0) << run.Stdout;
  }
  ASSERT_EQ(Tarnwell().ExitCode, 0);

  const std::vector<std::string> placed = ListDir(dir / "fax/in");
  EXPECT_EQ(placed.size(), 2u * kRounds);
  std::multiset<std::string> subjects;
  for (const std::string& file : MessageFiles(dir / "netmail"))
    subjects.insert(ReadStoredMessage(file).Subject);
  std::multiset<std::string> expected;
  for (const std::string& name : placed) expected.insert("fax/in/" + name);
  EXPECT_EQ(subjects, expected);
}

}  // namespace
}  // namespace tarnwell
