// SPDX-License-Identifier: GPL-2.0-or-later
// Power cuts at every change a run makes: the pass, the shortening of the log in place
// and the erase, run in-process on a platform that works out what the disk could hold
// at each change (testlib/crash_platform.h). The disk is put back as each image says
// and the built program run again; then every finished fax has a page true to its own
// line and a history record, and the faxes repeat only as the interrupted run may
// repeat them. Each test prints its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/run.h"
#include "faults_helpers.h"
#include "platform/doserror.h"
#include "testlib/crash_platform.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// Flushing to disk is what the model plays, not what the tests need of the disk.
std::string FastBase() {
  return fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
}

// A run's set-up: its folder (configuration and log), the netmail and the mailer folder.
struct Site {
  ScratchDir Dir{FastBase()};
  std::string Line = Dir / "line", Netmail = Dir / "netmail", Fd = Dir / "fd";
  std::string Log = Line + "/fax.log", Config = Line + "/TARNWELL.CFG";

  explicit Site(const std::string& log) {
    for (const std::string& folder : {Line, Netmail, Fd}) fs::create_directories(folder);
    WriteFileBytes(Config, testing::Config(Netmail, Log, "FD_PATH " + Fd + "/\r\n"));
    WriteFileBytes(Log, log);
  }
  std::vector<std::string> Folders() const { return {Line, Netmail, Fd}; }
};

int Postings(const TestPlatform& host) {
  return static_cast<int>(std::count_if(
      host.ConsoleLines.begin(), host.ConsoleLines.end(), [](const std::string& line) {
        return line.rfind("\xFE Posting Netmail Message in: ", 0) == 0;
      }));
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One way a run goes: its log and the faults it meets.
struct Scenario {
  const char* Name;
  std::vector<std::string> Lines;  // the log's fax lines, in order, each with its CR LF
  std::function<std::uint16_t(TestPlatform&, Op)> Fault;
  bool FromTheLogsEnd;  // cut only from the first change of the log on
};

// The log's fax lines as text, without their line ends, by the file names they name.
std::map<std::string, std::string> LinesByName(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> byName;
  for (const std::string& line : lines) {
    const std::vector<std::string> names = LoggedFaxes(FaxLog({}) + line);
    if (!names.empty() && line.find("FINISHED") != std::string::npos) {
      byName[names.front()] = line.substr(0, line.size() - 2);
    }
  }
  return byName;
}

// Runs the program in-process on platform; the exit code.
int RunInProcess(const Site& site) {
  try {
    return RunProgram({"tarnwell", "-C" + site.Config});
  } catch (const ProcessExit& exit) {
    return exit.Code;
  }
}

// What one image gave after the program ran again.
struct Tally {
  int Images = 0, Lost = 0, Untrue = 0, Junk = 0, HalfLines = 0;
  int Repeats = 0;        // extra pages of faxes the interrupted run had posted
  int KeptRepeats = 0;    // extra pages of faxes it had not
  int MostKeptTwice = 0;  // the most such faxes in one image
  int EndedRepeats = 0;   // extra pages after a cut once the run had ended
};

// Lines of the log that are none of its own lines and not empty: pieces of a line.
int HalfLines(const std::string& log, const std::vector<std::string>& lines) {
  std::set<std::string> whole;
  for (const std::string& line : lines) whole.insert(line.substr(0, line.size() - 2));
  int pieces = 0;
  std::size_t start = log.find("\r\n", log.find("\r\n") + 2) + 2;  // after the header lines
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && whole.count(line) == 0) ++pieces;
    start = end + 1;
  }
  return pieces;
}

// ended: the power failed after the run's end, when only inHand, the fax in hand when
// the run stopped (if it stopped), may come again.
void Check(const Scenario& scenario, const Site& site,
           const std::map<std::string, std::string>& faxes,
           const std::set<std::string>& postedFirst, bool ended,
           const std::set<std::string>& inHand, const DiskImage& image, Tally& tally) {
  SCOPED_TRACE(image.How);
  ++tally.Images;
  const auto logImage = image.Folders.find(site.Line);
  if (logImage != image.Folders.end() && logImage->second.count("fax.log") != 0) {
    tally.HalfLines += HalfLines(logImage->second.at("fax.log"), scenario.Lines);
  }
  RunOptions options;
  options.WorkingDir = site.Line;
  const RunResult again = RunBinary({"-C" + site.Config}, options);
  ASSERT_EQ(again.ExitCode, 0) << again.Stdout << again.Stderr;
  EXPECT_FALSE(fs::exists(site.Log)) << again.Stdout;
  std::map<std::string, int> pages;
  for (const std::string& path : MessageFiles(site.Netmail)) {
    const StoredMessage message = ReadStoredMessage(path);
    const std::string name = message.Subject.substr(message.Subject.find_last_of('/') + 1);
    auto fax = faxes.find(name);
    if (!message.Complete || fax == faxes.end() ||
        message.Body.find(fax->second) == std::string::npos) {
      ++tally.Untrue;
      ADD_FAILURE() << path << " is no fax's page, or not true to its line";
      continue;
    }
    ++pages[name];
  }
  const HistoryFile history = ReadHistory(site.Fd + "/INBOUND.HIS");
  EXPECT_TRUE(history.WholeRecords);
  for (const std::string& id : history.RemoteIds) {
    if (faxes.count(id) == 0) ++tally.Junk;
  }
  int keptTwice = 0;
  for (const auto& [name, line] : faxes) {
    if (pages[name] == 0 || history.RemoteIds.count(name) == 0) {
      ++tally.Lost;
      ADD_FAILURE() << name << " lost";
      continue;
    }
    const int extra = std::max(pages[name], static_cast<int>(history.RemoteIds.count(name))) - 1;
    if (ended && inHand.count(name) == 0) tally.EndedRepeats += extra;
    if (postedFirst.count(name) != 0) {
      tally.Repeats += extra;
    } else {
      tally.KeptRepeats += extra;
      EXPECT_LE(extra, 1) << name;
      keptTwice += extra > 0 ? 1 : 0;
    }
  }
  EXPECT_LE(keptTwice, 1) << "only the line being moved may be in the log twice";
  tally.MostKeptTwice = std::max(tally.MostKeptTwice, keptTwice);
  EXPECT_TRUE(Leftovers(site.Netmail).empty()) << again.Stdout;
}

void RunScenario(const Scenario& scenario) {
  SCOPED_TRACE(scenario.Name);
  const std::string log = FaxLog({}) + [&] {
    std::string text;
    for (const std::string& line : scenario.Lines) text += line;
    return text;
  }();
  const std::map<std::string, std::string> faxes = LinesByName(scenario.Lines);
  // A run without a cut: how many changes it makes, where, and what it posts.
  int changes = 0;
  std::vector<int> cuts;  // just before each flush to disk, and after the run's end
  std::set<std::string> postedFirst, inHand;
  {
    Site site(log);
    CrashPlatform dry(site.Folders(), 0);
    dry.BeforeCall = [&](Op op) {
      return scenario.Fault ? scenario.Fault(dry, op) : std::uint16_t{0};
    };
    static_cast<void>(RunInProcess(site));
    changes = dry.Changes();
    for (const std::string& path : MessageFiles(site.Netmail)) {
      const std::string subject = ReadStoredMessage(path).Subject;
      postedFirst.insert(subject.substr(subject.find_last_of('/') + 1));
    }
    // Posted, but still in the log: the fax in hand when the run stopped.
    if (fs::exists(site.Log)) {
      for (const std::string& name : LoggedFaxes(ReadFileBytes(site.Log))) {
        if (postedFirst.count(name) != 0) inHand.insert(name);
      }
    }
    bool logReached = !scenario.FromTheLogsEnd;
    const auto& made = dry.ChangesMade();
    for (std::size_t i = 0; i < made.size(); ++i) {
      logReached = logReached || made[i].Path.rfind(site.Log, 0) == 0;
      if (logReached && (made[i].Operation == Op::Sync || made[i].Operation == Op::SyncDirectory)) {
        cuts.push_back(static_cast<int>(i) + 1);
      }
    }
    cuts.push_back(changes + 1);
  }
  Tally tally;
  // Each change, then once more after the run's end.
  for (const int cut : cuts) {
    Site site(log);
    std::vector<DiskImage> images;
    {
      CrashPlatform crash(site.Folders(), cut);
      crash.BeforeCall = [&](Op op) {
        return scenario.Fault ? scenario.Fault(crash, op) : std::uint16_t{0};
      };
      static_cast<void>(RunInProcess(site));
      crash.CutNow();
      images = crash.Images();
    }
    for (const DiskImage& image : images) {
      RestoreImage(image);
      Check(scenario, site, faxes, postedFirst, cut > changes, inHand, image, tally);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  std::printf(
      "power cuts, %s: %d cut points (each flush and the end), %d disk images; lost %d, untrue "
      "pages %d, junk "
      "records %d; repeats of faxes the run had posted %d, of faxes it had not %d (at "
      "most %d in one image), after the run's end %d; pieces of lines in the log %d\n",
      scenario.Name, static_cast<int>(cuts.size()), tally.Images, tally.Lost, tally.Untrue,
      tally.Junk, tally.Repeats, tally.KeptRepeats, tally.MostKeptTwice, tally.EndedRepeats,
      tally.HalfLines);
  EXPECT_EQ(tally.EndedRepeats, 0) << "a run that ended is not repeated";
}

std::string Finished(const std::string& name) {
  FaxLineFields fields;
  fields.FileName = name;
  fields.RemoteId = name;
  return FaxLine(fields) + "\r\n";
}

std::string Busy(int n) {
  FaxLineFields fields;
  fields.FileName = "B" + std::to_string(n) + ".FAX";
  fields.Status = "BUSY";
  return FaxLine(fields) + "\r\n";
}

TEST(PowerCut, ThePassAndTheErase) {
  Scenario scenario{"a pass of four faxes", {}, nullptr, false};
  for (const std::string& name : FaxNames("P", 4)) scenario.Lines.push_back(Finished(name));
  RunScenario(scenario);
}

// The folder refuses the erase: the log is cut back to its header lines instead.
TEST(PowerCut, TheEraseCutInPlace) {
  Scenario scenario{"an erase cut in place", {}, nullptr, false};
  for (const std::string& name : FaxNames("C", 3)) scenario.Lines.push_back(Finished(name));
  scenario.Fault = [](TestPlatform& host, Op op) -> std::uint16_t {
    return op == Op::Delete && EndsWith(host.CallPath, "/fax.log") ? dos::kAccessDenied : 0;
  };
  RunScenario(scenario);
}

// The log is shortened in place: no room for the new log, the second fax's page fails,
// the sixth fax's history record cannot be written, which stops the run. Lines that
// were handled lie on both sides of the log's first page boundary (many calls that
// never finished, and the third fax, whose line crosses it); the kept ones move up.
TEST(PowerCut, TheShorteningInPlace) {
  Scenario scenario{"a log shortened in place", {}, nullptr, true};
  for (int i = 0; i < 46; ++i) scenario.Lines.push_back(Busy(i));
  for (const std::string& name : FaxNames("S", 8)) scenario.Lines.push_back(Finished(name));
  scenario.Fault = [](TestPlatform& host, Op op) -> std::uint16_t {
    if (op == Op::CreateNew && EndsWith(host.CallPath, ".new")) return dos::kDiskFull;
    if (op == Op::Sync && Postings(host) == 2 && !EndsWith(host.CallPath, ".HIS") &&
        !EndsWith(host.CallPath, ".FD")) {
      return 29;
    }
    if (op == Op::Write && Postings(host) == 6 && EndsWith(host.CallPath, "INBOUND.HIS"))
      return dos::kDiskFull;
    return 0;
  };
  RunScenario(scenario);
}

}  // namespace
}  // namespace tarnwell::testing
