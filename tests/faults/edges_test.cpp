// SPDX-License-Identifier: GPL-2.0-or-later
// Exactly once at the edges of a real installation, end to end: a file system truly
// full (a small tmpfs filled but for a random space), and a mailer folder that is
// missing or cannot be written. Both need root to mount; without it they say so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "faults_helpers.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A file system mounted for one test, unmounted again at its end.
class Mounted {
 public:
  // A tmpfs of size bytes at path.
  Mounted(const std::string& path, long size) : path_(path) {
    fs::create_directories(path);
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    mounted_ = ::mount("tarnwell-test", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  // folder bound read only onto itself.
  explicit Mounted(const std::string& folder) : path_(folder) {
    mounted_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted_) {
      error_ = std::strerror(errno);
      return;
    }
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      error_ = std::strerror(errno);
    }
  }
  ~Mounted() {
    if (mounted_) static_cast<void>(::umount2(path_.c_str(), MNT_DETACH));
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  // Why the mount failed; empty when it worked.
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
  bool mounted_ = false;
};

// Whether this process may mount file systems: asked once, with a scratch tmpfs.
std::string WhyNoMounts() {
  static const std::string why = [] {
    ScratchDir dir;
    Mounted probe(dir / "probe", 1 << 20);
    return probe.Error();
  }();
  return why;
}

// Fills the file system of folder with one file, up to but for room bytes. The file is
// never open in a run another trial starts meanwhile, which would hold its space after
// it is removed.
void FillBut(const std::string& folder, long room) {
  const std::string filler = folder + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(65536, 'F');
  long size = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) break;
    size += n;
  }
  ASSERT_EQ(::ftruncate(fd, std::max(size - room, 0L)), 0);
  ::close(fd);
}

// A site inside base: a line's folder with its configuration, log of named faxes and
// activity log, the netmail folder and the mailer folder (named by fdName).
struct Site {
  std::string Line, Log, Netmail, Fd;
  std::vector<std::string> Faxes;
};

Site MakeSite(const std::string& base, int faxes, const std::string& fdName = "fd") {
  Site site{base + "/line", base + "/line/fax.log", base + "/netmail", base + "/" + fdName,
            FaxNames("E", faxes)};
  fs::create_directories(site.Line);
  fs::create_directories(site.Netmail);
  WriteFileBytes(
      site.Line + "/TARNWELL.CFG",
      Config(site.Netmail, "fax.log", "FD_PATH " + site.Fd + "/\r\nLOG_FILE act.log\r\n"));
  WriteFileBytes(site.Log, NamedFaxLog(site.Faxes));
  return site;
}

RunResult RunAt(const Site& site) {
  RunOptions options;
  options.WorkingDir = site.Line;
  return RunBinary({}, options);
}

// What one trial found after its re-run.
struct Outcome {
  std::string Name;
  int FirstExit = -1, SecondExit = -1;
  std::string FirstStdout, SecondStdout, SecondStderr;
  std::string LogLeft;  // what the log held after the re-run, if it is still there
  bool LogGone = false, WholeRecords = false;
  std::vector<std::string> Lost;  // faxes without a message or a record
  int RepeatedFaxes = 0, RepeatedMessages = 0, RepeatedRecords = 0;
  std::vector<std::string> Left;  // files no run should leave
};

Outcome Tally(const Site& site, const std::string& name) {
  Outcome out;
  out.Name = name;
  out.LogGone = !fs::exists(site.Log);
  if (!out.LogGone) out.LogLeft = ReadFileBytes(site.Log);
  const HistoryFile history = ReadHistory(site.Fd + "/INBOUND.HIS");
  out.WholeRecords = history.WholeRecords;
  const std::multiset<std::string> posted = PostedFaxes(site.Netmail);
  for (const std::string& fax : site.Faxes) {
    const auto messages = static_cast<int>(posted.count(fax));
    const auto records = static_cast<int>(history.RemoteIds.count(fax));
    if (messages == 0 || records == 0) out.Lost.push_back(fax);
    out.RepeatedMessages += std::max(messages - 1, 0);
    out.RepeatedRecords += std::max(records - 1, 0);
    out.RepeatedFaxes += messages > 1 || records > 1 ? 1 : 0;
  }
  out.Left = Leftovers(site.Netmail);
  for (const std::string& file : ListDir(site.Line)) {
    if (file != "TARNWELL.CFG" && file != "act.log") out.Left.push_back("line/" + file);
  }
  return out;
}

// The site on a small file system filled but for a random room: the first run stops
// wherever the disk fills (a message, the history file, the activity log, the kept
// log), the space is freed and the run repeated. Every fax then has its message and
// its record, at most the one in hand twice, the log is gone and nothing else is left.
TEST(Edges, TrulyFullFileSystemThenFreedAndRunAgain) {
  if (!WhyNoMounts().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << WhyNoMounts();
  constexpr int kTrials = 32, kFaxes = 50, kThreads = 4;
  constexpr long kFileSystem = 1L << 20, kMostRoom = 70L * 4096;
  std::vector<long> rooms;
  std::mt19937 random(20261224);
  for (int trial = 0; trial < kTrials; ++trial) {
    rooms.push_back(std::uniform_int_distribution<long>(0, kMostRoom)(random));
  }
  ScratchDir dir;
  std::vector<Outcome> outcomes(kTrials);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int trial = next++; trial < kTrials; trial = next++) {
        const std::string base = dir / ("t" + std::to_string(trial));
        Mounted disk(base, kFileSystem);
        Outcome& out = outcomes[static_cast<std::size_t>(trial)];
        out.Name = "room " + std::to_string(rooms[static_cast<std::size_t>(trial)]);
        if (!disk.Error().empty()) {
          out.SecondStderr = "mount: " + disk.Error();
          continue;
        }
        const Site site = MakeSite(base, kFaxes);
        fs::create_directories(site.Fd);
        FillBut(base, rooms[static_cast<std::size_t>(trial)]);
        const RunResult first = RunAt(site);
        fs::remove(base + "/filler");
        const RunResult second = RunAt(site);
        out = Tally(site, out.Name);
        out.FirstExit = first.ExitCode;
        out.FirstStdout = first.Stdout;
        out.SecondExit = second.ExitCode;
        out.SecondStdout = second.Stdout;
        out.SecondStderr = second.Stderr;
      }
    });
  }
  for (std::thread& t : threads) t.join();

  int stopped = 0, repeatedFaxes = 0, repeatedRecords = 0, trialsRepeating = 0;
  for (const Outcome& out : outcomes) {
    SCOPED_TRACE(out.Name);
    EXPECT_EQ(out.SecondExit, 0) << out.SecondStderr;
    EXPECT_TRUE(out.LogGone) << "first run:\n"
                             << out.FirstStdout << "second run:\n"
                             << out.SecondStdout << "log left:\n"
                             << out.LogLeft;
    EXPECT_TRUE(out.WholeRecords);
    EXPECT_EQ(out.Lost, std::vector<std::string>{});
    EXPECT_LE(out.RepeatedFaxes, 1) << "only the fax in hand may repeat";
    EXPECT_LE(out.RepeatedMessages, 1);
    EXPECT_LE(out.RepeatedRecords, 1);
    EXPECT_EQ(out.Left, std::vector<std::string>{});
    stopped += out.FirstExit != 0 ? 1 : 0;
    repeatedFaxes += out.RepeatedFaxes;
    repeatedRecords += out.RepeatedRecords;
    trialsRepeating += out.RepeatedFaxes > 0 ? 1 : 0;
  }
  EXPECT_GE(stopped, kTrials / 4) << "the disk must fill inside most runs";
  std::printf(
      "full file system: %d trials of %d faxes, %d first runs stopped early; "
      "%d trials repeated a fax (%d faxes, %d history records)\n",
      kTrials, kFaxes, stopped, trialsRepeating, repeatedFaxes, repeatedRecords);
}

// A mailer folder the run cannot write, or a last-call file too short for its record:
// the run stops before the fax's page with the history writer's texts, three times over,
// and posts nothing; once the folder or the file is put right, one run posts each fax
// once.
TEST(Edges, MailerFolderMissingOrUnwritableRetriedThreeTimesGivesOnePage) {
  struct Case {
    const char* what;
    bool readOnly;      // the folder bound read only (else missing, unless lastCall)
    bool filesThere;    // the mailer's files in it already
    std::string stop;   // the file the stop names, and how
    int lastCall = -1;  // the bytes of a last-call file that is there, else -1
  } cases[] = {
      {"missing folder", false, false, "cannot create: %/LASTCALL.FD"},
      {"last-call file of 1 byte", false, false, "cannot read: %/LASTCALL.FD", 1},
      {"last-call file of 100 bytes", false, false, "cannot read: %/LASTCALL.FD", 100},
      {"last-call file of 223 bytes", false, false, "cannot read: %/LASTCALL.FD", 223},
      // Last, for they need a mount.
      {"read-only folder, no files yet", true, false, "cannot create: %/LASTCALL.FD"},
      {"read-only folder with its files", true, true, "cannot open: %/LASTCALL.FD"},
  };
  constexpr int kFaxes = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnly && !WhyNoMounts().empty()) {
      GTEST_SKIP() << "cannot bind a folder read only here: " << WhyNoMounts();
    }
    ScratchDir dir;
    const Site site = MakeSite(dir.Path(), kFaxes);
    std::string stop = c.stop;
    stop.replace(stop.find('%'), 1, site.Fd);
    {
      std::unique_ptr<Mounted> readOnly;
      if (c.lastCall >= 0) {
        fs::create_directories(site.Fd);
        WriteFileBytes(site.Fd + "/LASTCALL.FD",
                       std::string(static_cast<std::size_t>(c.lastCall), '\x01'));
      }
      if (c.readOnly) {
        fs::create_directories(site.Fd);
        if (c.filesThere) {
          WriteFileBytes(site.Fd + "/LASTCALL.FD", std::string(224, '\0'));
          WriteFileBytes(site.Fd + "/INBOUND.HIS", std::string(102, '\0'));
        }
        readOnly = std::make_unique<Mounted>(site.Fd);
        ASSERT_EQ(readOnly->Error(), "");
      }
      for (int retry = 1; retry <= 3; ++retry) {
        const RunResult r = RunAt(site);
        EXPECT_EQ(r.ExitCode, 1) << retry << r.Stdout;
        // As the history writer words it: a create is announced first.
        const std::string announced = stop.starts_with("cannot create")
                                          ? kMark + " Creating: " + site.Fd + "/LASTCALL.FD\n"
                                          : "";
        EXPECT_NE(r.Stdout.find(announced + kMark + "ERROR: " + stop + "\n"), std::string::npos)
            << r.Stdout;
        EXPECT_EQ(r.Stdout.find("Posting Netmail"), std::string::npos) << r.Stdout;
        EXPECT_TRUE(MessageFiles(site.Netmail).empty()) << retry;
      }
    }
    fs::create_directories(site.Fd);
    if (c.lastCall >= 0) {
      EXPECT_EQ(ReadFileBytes(site.Fd + "/LASTCALL.FD").size(),
                static_cast<std::size_t>(c.lastCall));
      fs::remove(site.Fd + "/LASTCALL.FD");
    }
    ASSERT_EQ(RunAt(site).ExitCode, 0);
    const Outcome out = Tally(site, c.what);
    EXPECT_TRUE(out.LogGone);
    EXPECT_EQ(out.Lost, std::vector<std::string>{});
    EXPECT_EQ(out.RepeatedMessages + out.RepeatedRecords, 0);
    EXPECT_EQ(MessageFiles(site.Netmail).size(), static_cast<std::size_t>(kFaxes));
  }
}

// The lines of a log after its header that are none of its own lines and not empty:
// pieces of a line.
int PiecesOfLines(const std::string& log, const std::string& original) {
  std::set<std::string> whole;
  auto lines = [](const std::string& text, auto&& each) {
    std::size_t start = text.find("\r\n", text.find("\r\n") + 2) + 2;
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) each(text.substr(start, end - start));
      start = end + 1;
    }
  };
  lines(original, [&](const std::string& line) { whole.insert(line); });
  int pieces = 0;
  lines(log, [&](const std::string& line) { pieces += whole.count(line) == 0 ? 1 : 0; });
  return pieces;
}

// On a full file system some pages are posted before the disk fills and the rest fail;
// with no room for a new log either, the log is shortened in place. The run is killed
// (kill -9) just before each write that shortening makes, then the disk is freed and
// the program run again. The log never holds a piece of a line, and once the first
// write was made (the handled faxes gone from the log in one write), at most one fax
// comes twice: the one whose line was being moved.
TEST(Edges, KilledAtEveryWriteOfTheShorteningOnAFullDisk) {
  if (!WhyNoMounts().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << WhyNoMounts();
  // Each failed page writes its bytes one by one into a full disk: a few faxes keep the
  // runs short.
  constexpr int kFaxes = 30;
  constexpr long kRoom = 10L * 4096;  // a page a message: about ten of them
  ScratchDir dir;
  const std::string base = dir / "disk";
  Mounted disk(base, 1L << 20);
  ASSERT_EQ(disk.Error(), "");
  const std::vector<std::string> faxes = FaxNames("W", kFaxes);
  const std::string log = NamedFaxLog(faxes);
  struct Trial {
    RunResult First, Again;
    std::string LogAfterKill;
    std::multiset<std::string> Posted;
  };
  auto trial = [&](int killAt, const std::string& countFile) {
    for (const fs::directory_entry& entry : fs::directory_iterator(base))
      fs::remove_all(entry.path());
    fs::create_directories(base + "/netmail");
    WriteFileBytes(base + "/TARNWELL.CFG", Config(base + "/netmail", "fax.log"));
    WriteFileBytes(base + "/fax.log", log);
    FillBut(base, kRoom);
    RunOptions options;
    options.WorkingDir = base;
    const char* asan = ::getenv("ASAN_OPTIONS");
    options.Env = {
        {"LD_PRELOAD", TARNWELL_KILL_AT_WRITE},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
        {"TARNWELL_KILL_FILE", "fax.log"},
        {"TARNWELL_KILL_AT", std::to_string(killAt)},
        {"TARNWELL_KILL_COUNT", countFile}};
    Trial t;
    t.First = RunBinary({}, options);
    t.LogAfterKill = ReadFileBytes(base + "/fax.log");
    fs::remove(base + "/filler");
    RunOptions plain;
    plain.WorkingDir = base;
    t.Again = RunBinary({}, plain);
    t.Posted = PostedFaxes(base + "/netmail");
    return t;
  };
  // A run that is not killed: how many writes the shortening makes, and what it posts.
  const std::string countFile = dir / "writes";
  const Trial whole = trial(0, countFile);
  ASSERT_EQ(whole.First.ExitCode, 0) << whole.First.Stdout << whole.First.Stderr;
  const int writes = std::stoi(ReadFileBytes(countFile));
  const int postedFirst = kFaxes - CountOccurrences(whole.First.Stdout, "Could not write message");
  ASSERT_GT(postedFirst, 3);
  ASSERT_LT(postedFirst, kFaxes - 3);
  ASSERT_GE(writes, 3) << whole.First.Stdout;
  int pieces = 0, repeatsAfterTheFirst = 0, mostRepeated = 0, repeatsAtTheFirst = 0;
  for (int killAt = 1; killAt <= writes; ++killAt) {
    SCOPED_TRACE("killed before write " + std::to_string(killAt));
    const Trial t = trial(killAt, dir / "unused");
    EXPECT_EQ(t.First.ExitCode, 128 + 9) << t.First.Stdout;
    EXPECT_EQ(t.Again.ExitCode, 0) << t.Again.Stdout << t.Again.Stderr;
    EXPECT_FALSE(fs::exists(base + "/fax.log")) << t.Again.Stdout;
    const int piecesHere = PiecesOfLines(t.LogAfterKill, log);
    EXPECT_EQ(piecesHere, 0) << t.LogAfterKill;
    pieces += piecesHere;
    int repeated = 0;
    for (const std::string& fax : faxes) {
      const auto pages = static_cast<int>(t.Posted.count(fax));
      EXPECT_GE(pages, 1) << fax << " lost";
      repeated += std::max(pages - 1, 0);
    }
    if (killAt == 1) {
      repeatsAtTheFirst = repeated;
      EXPECT_LE(repeated, postedFirst) << "only the faxes the run posted";
    } else {
      EXPECT_LE(repeated, 1);
      repeatsAfterTheFirst += repeated;
      mostRepeated = std::max(mostRepeated, repeated);
    }
    EXPECT_TRUE(Leftovers(base + "/netmail").empty());
  }
  std::printf(
      "kill -9 at every write of the shortening on a full disk: %d writes, %d pages posted "
      "before the disk filled, %d of %d faxes kept; killed before the first write: %d faxes "
      "again (the run's own); after it: %d repeats in %d kills (at most %d in one), %d "
      "pieces of lines\n",
      writes, postedFirst, kFaxes - postedFirst, kFaxes, repeatsAtTheFirst, repeatsAfterTheFirst,
      writes - 1, mostRepeated, pieces);
}

}  // namespace
}  // namespace tarnwell::testing
