// SPDX-License-Identifier: GPL-2.0-or-later
// Every finished fax gets exactly one cover page and one history record, end to end:
// several instances sharing one netmail and one mailer folder, kills at random moments,
// a file-size limit at random byte counts, and a receiver appending to the log all
// through a run. Each test prints its figures (trials, faxes, failures, repeats).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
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

// Flushing to disk is not what these tests are about; in memory it costs nothing.
std::string FastBase() {
  return fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
}

// A fixed seed, so that a failure can be repeated.
std::mt19937& Random() {
  static std::mt19937 generator(20261222);
  return generator;
}

int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random()); }

// One instance's set-up: its own directory, configuration and log of named faxes, the
// shared netmail folder and the shared mailer folder.
struct Instance {
  std::string Dir, Log;
  std::vector<std::string> Faxes;
};

Instance MakeInstance(const std::string& dir, const std::string& prefix, int faxes,
                      const std::string& netmail, const std::string& fd,
                      const std::string& extra = "") {
  Instance in{dir, dir + "/fax.log", FaxNames(prefix, faxes)};
  fs::create_directories(dir);
  fs::create_directories(netmail);
  fs::create_directories(fd);
  WriteFileBytes(dir + "/TARNWELL.CFG",
                 Config(netmail, "fax.log", "FD_PATH " + fd + "/\r\n" + extra));
  WriteFileBytes(in.Log, NamedFaxLog(in.Faxes));
  return in;
}

RunResult RunIn(const std::string& dir, RunOptions options = {}) {
  options.WorkingDir = dir;
  return RunBinary({}, options);
}

// How often each fax has a message and a history record, beyond the first.
struct Repeats {
  int Messages = 0;
  int Records = 0;
  int FaxesRepeated = 0;
};

// Checks that every fax has a complete message and a history record, and counts what
// came more than once.
Repeats CheckEveryFaxPosted(const std::vector<std::string>& faxes, const std::string& netmail,
                            const HistoryFile& history, const std::string& trial) {
  const std::multiset<std::string> posted = PostedFaxes(netmail);
  Repeats repeats;
  for (const std::string& fax : faxes) {
    const auto messages = static_cast<int>(posted.count(fax));
    const auto records = static_cast<int>(history.RemoteIds.count(fax));
    EXPECT_GE(messages, 1) << trial << ": no message for " << fax;
    EXPECT_GE(records, 1) << trial << ": no history record for " << fax;
    repeats.Messages += std::max(messages - 1, 0);
    repeats.Records += std::max(records - 1, 0);
    repeats.FaxesRepeated += messages > 1 || records > 1 ? 1 : 0;
  }
  EXPECT_EQ(posted.size(), faxes.size() + static_cast<std::size_t>(repeats.Messages)) << trial;
  return repeats;
}

// Starts the program in each directory at the same moment and waits for every run.
std::vector<RunResult> RunAllAtOnce(const std::vector<std::string>& dirs) {
  std::vector<RunResult> results(dirs.size());
  std::latch start(static_cast<std::ptrdiff_t>(dirs.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = RunIn(dirs[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  return results;
}

// Runs started on one log at the same moment (two receiver hooks each running the
// program, say) take turns: the first posts the faxes, the others find them gone.
TEST(ExactlyOnce, RunsStartedTogetherOnOneLogPostEachFaxOnce) {
  const int kTrials = 3, kRuns = 4, kFaxes = 200;
  for (int trial = 0; trial < kTrials; ++trial) {
    ScratchDir dir(FastBase());
    const std::string netmail = dir / "netmail", fd = dir / "fd";
    const Instance in = MakeInstance(dir / "line", "S", kFaxes, netmail, fd);
    const std::vector<RunResult> results = RunAllAtOnce(std::vector<std::string>(kRuns, in.Dir));

    const std::string name = "trial " + std::to_string(trial);
    for (const RunResult& result : results) EXPECT_EQ(result.ExitCode, 0) << name << result.Stderr;
    EXPECT_FALSE(fs::exists(in.Log)) << name;
    const HistoryFile history = ReadHistory(fd + "/INBOUND.HIS");
    const Repeats repeats = CheckEveryFaxPosted(in.Faxes, netmail, history, name);
    EXPECT_EQ(repeats.Messages + repeats.Records, 0) << name;
    EXPECT_EQ(history.Records, in.Faxes.size() + 1) << name;
  }
}

TEST(ExactlyOnce, EightInstancesShareOneNetmailAndOneMailerFolder) {
  const int kTrials = 3, kInstances = 8, kFaxes = 200;
  int failedPages = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    ScratchDir dir(FastBase());
    const std::string netmail = dir / "netmail", fd = dir / "fd";
    std::vector<Instance> instances;
    std::vector<std::string> all;
    for (int i = 0; i < kInstances; ++i) {
      instances.push_back(MakeInstance(dir / ("line" + std::to_string(i)),
                                       std::string(1, static_cast<char>('A' + i)), kFaxes, netmail,
                                       fd));
      all.insert(all.end(), instances.back().Faxes.begin(), instances.back().Faxes.end());
    }
    std::vector<std::string> dirs;
    for (const Instance& in : instances) dirs.push_back(in.Dir);
    const std::vector<RunResult> results = RunAllAtOnce(dirs);

    const std::string name = "trial " + std::to_string(trial);
    for (int i = 0; i < kInstances; ++i) {
      EXPECT_EQ(results[i].ExitCode, 0) << name << results[i].Stderr;
      failedPages += CountOccurrences(results[i].Stdout, kMark + " ERROR: Could not write message");
      EXPECT_FALSE(fs::exists(instances[i].Log)) << name << ": log " << i << " not erased";
    }
    const HistoryFile history = ReadHistory(fd + "/INBOUND.HIS");
    const Repeats repeats = CheckEveryFaxPosted(all, netmail, history, name);
    EXPECT_EQ(repeats.Messages + repeats.Records, 0) << name;
    EXPECT_TRUE(history.WholeRecords);
    EXPECT_EQ(history.Records, all.size() + 1) << name << ": each fax's record and the first";
    EXPECT_EQ(LastCallCounters(fd + "/LASTCALL.FD"), std::vector<unsigned>(3, all.size())) << name;
    EXPECT_TRUE(Leftovers(netmail).empty()) << name;
  }
  EXPECT_EQ(failedPages, 0);
  std::printf("concurrency: %d trials x %d instances x %d faxes, %d failed cover pages\n", kTrials,
              kInstances, kFaxes, failedPages);
}

// Killed at a random moment anywhere in the run, then run again: every fax has its
// message and record, the log is gone, the history file holds whole records, and no
// temporary file is left in the netmail folder. Only the faxes of the interrupted run
// may come twice.
TEST(ExactlyOnce, KilledAtRandomMomentsThenRunAgain) {
  const int kTrials = 100, kFaxes = 60;
  // How long an undisturbed run takes, to spread the kills over it: the fastest of three,
  // as a first run on a busy machine can take twice as long as the runs that follow.
  int runMilliseconds = 0;
  for (int calibration = 0; calibration < 3; ++calibration) {
    ScratchDir dir(FastBase());
    Instance in = MakeInstance(dir / "line", "T", kFaxes, dir / "netmail", dir / "fd");
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(RunIn(in.Dir).ExitCode, 0);
    const int took = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - begin)
                                          .count());
    runMilliseconds = calibration == 0 ? took : std::min(runMilliseconds, took);
  }
  int killed = 0, repeatedMessages = 0, repeatedRecords = 0, maxRepeated = 0;
  int tempAfterKills = 0, tempAfterRuns = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    ScratchDir dir(FastBase());
    const std::string netmail = dir / "netmail", fd = dir / "fd";
    Instance in = MakeInstance(dir / "line", "K", kFaxes, netmail, fd);
    RunOptions kill;
    kill.KillAfterMilliseconds = 1 + trial * std::max(runMilliseconds, 1) / kTrials;
    const auto begin = std::chrono::steady_clock::now();
    if (RunIn(in.Dir, kill).ExitCode == 128 + 9) {
      ++killed;
    } else {
      // Done before the kill: the runs go faster now than the calibration said.
      runMilliseconds = std::min(
          runMilliseconds, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - begin)
                                                .count()));
    }
    tempAfterKills += static_cast<int>(Leftovers(netmail).size());
    const RunResult again = RunIn(in.Dir);
    const std::string name = "kill after " + std::to_string(kill.KillAfterMilliseconds) + " ms";
    EXPECT_EQ(Leftovers(netmail), std::vector<std::string>{}) << name;
    tempAfterRuns += static_cast<int>(Leftovers(netmail).size());
    ASSERT_EQ(again.ExitCode, 0) << name << again.Stderr;
    EXPECT_FALSE(fs::exists(in.Log)) << name;
    const HistoryFile history = ReadHistory(fd + "/INBOUND.HIS");
    EXPECT_TRUE(history.WholeRecords) << name;
    const Repeats repeats = CheckEveryFaxPosted(in.Faxes, netmail, history, name);
    repeatedMessages += repeats.Messages;
    repeatedRecords += repeats.Records;
    maxRepeated = std::max(maxRepeated, repeats.FaxesRepeated);
  }
  EXPECT_GE(killed, kTrials / 2) << "most kills must land inside the run";
  std::printf(
      "kill -9: %d trials over a %d ms run of %d faxes, %d killed in mid-run; "
      "repeated: %d messages, %d history records, at most %d faxes in one trial; "
      "temporary files left by the kills %d, after the runs again %d\n",
      kTrials, runMilliseconds, kFaxes, killed, repeatedMessages, repeatedRecords, maxRepeated,
      tempAfterKills, tempAfterRuns);
}

// A file-size limit stops the run wherever it first bites: the messages (large ones,
// from a template), the history file or the activity log (both already near the limit
// by a random amount). After a normal run every fax has exactly one message and one
// record, but for the one fax in hand when the run stopped.
TEST(ExactlyOnce, FileSizeLimitAtRandomByteCountsThenRunAgain) {
  const int kTrials = 30, kFaxes = 10;
  std::string tpl;
  for (int i = 0; i < 80; ++i) tpl += "Received @filename@, @numpages@ pages.\r\n";
  std::map<std::string, int> stops;
  int repeatedFaxes = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    ScratchDir dir(FastBase());
    const std::string netmail = dir / "netmail", fd = dir / "fd";
    Instance in = MakeInstance(dir / "line", "S", kFaxes, netmail, fd,
                               "COVERPAGE_TEMPLATE cover.tpl\r\nLOG_FILE act.log\r\n");
    WriteFileBytes(in.Dir + "/cover.tpl", tpl);
    // The kept log (under 1 KB) always fits under the limit. Each trial brings one of
    // the three near it: the messages (by a limit below their size), the history file or
    // the activity log (by what they hold already).
    const int limit = trial % 3 == 0 ? Uniform(1200, 2200) : Uniform(3500, 6000);
    const int historyRecords = trial % 3 == 1 ? Uniform(limit / 102 - kFaxes, limit / 102) : 1;
    const int activityBytes = trial % 3 == 2 ? Uniform(limit - 1500, limit) : 0;
    WriteFileBytes(fd + "/INBOUND.HIS",
                   std::string(static_cast<std::size_t>(102 * historyRecords), '\0'));
    WriteFileBytes(in.Dir + "/act.log", std::string(static_cast<std::size_t>(activityBytes), '.'));
    RunOptions limited;
    limited.FileSizeLimit = limit;
    const RunResult first = RunIn(in.Dir, limited);
    const bool pageFailed = first.Stdout.find("Could not write message") != std::string::npos;
    ++stops[first.ExitCode == 0   ? (pageFailed ? "message" : "none")
            : first.ExitCode == 1 ? "history"
                                  : "activity log"];

    const RunResult again = RunIn(in.Dir);
    const std::string name = "limit " + std::to_string(limit);
    ASSERT_EQ(again.ExitCode, 0) << name << again.Stderr;
    EXPECT_FALSE(fs::exists(in.Log)) << name;
    const HistoryFile history = ReadHistory(fd + "/INBOUND.HIS");
    EXPECT_TRUE(history.WholeRecords) << name;
    const Repeats repeats = CheckEveryFaxPosted(in.Faxes, netmail, history, name);
    EXPECT_LE(repeats.FaxesRepeated, 1) << name << ": only the fax in hand may repeat";
    EXPECT_LE(repeats.Messages, 1) << name;
    EXPECT_LE(repeats.Records, 1) << name;
    repeatedFaxes += repeats.FaxesRepeated;
  }
  std::string tally;
  for (const auto& [where, count] : stops) tally += " " + where + " " + std::to_string(count);
  std::printf("file-size limit: %d trials of %d faxes, first stop at:%s; faxes repeated: %d\n",
              kTrials, kFaxes, tally.c_str(), repeatedFaxes);
}

// A file-size limit at sizes spread over every place where a 200-fax run first meets it:
// its history file outgrows the limit after as many faxes as the limit allows, the run
// stops there, and the faxes not yet handled are too many for a new log under the limit,
// so the log is shortened in place, and every write past the limit fails part-way.
// After a run without the limit, every fax has one page and one history record, but for
// the fax in hand, and the first run left no piece of a line in the log.
TEST(ExactlyOnce, FileSizeLimitAtEverySizeOfA200FaxRunThenRunAgain) {
  constexpr int kFaxes = 200, kFirst = 450, kLast = 10050, kStep = 191;
  int trials = 0, shortened = 0, pieces = 0, repeated = 0, mostRepeated = 0;
  for (int limit = kFirst; limit <= kLast; limit += kStep) {
    ScratchDir dir(FastBase());
    const std::string netmail = dir / "netmail", fd = dir / "fd";
    const Instance in = MakeInstance(dir / "line", "F", kFaxes, netmail, fd);
    const std::string log = ReadFileBytes(in.Log);
    RunOptions limited;
    limited.FileSizeLimit = limit;
    const RunResult first = RunIn(in.Dir, limited);
    const std::string name = "limit " + std::to_string(limit);
    const std::string left = ReadFileBytes(in.Log);
    // Left whole or replaced, the log holds its own lines only; shortened in place, it
    // has empty lines where lines were.
    const std::vector<std::string> kept = LoggedFaxes(left);
    const std::set<std::string> names(in.Faxes.begin(), in.Faxes.end());
    for (const std::string& fax : kept) {
      if (names.count(fax) == 0) ++pieces;
      EXPECT_EQ(names.count(fax), 1U) << name << ": a piece of a line: " << fax;
    }
    if (left.find("\n\n") != std::string::npos) ++shortened;
    const RunResult again = RunIn(in.Dir);
    ASSERT_EQ(again.ExitCode, 0) << name << again.Stderr;
    EXPECT_FALSE(fs::exists(in.Log)) << name;
    const HistoryFile history = ReadHistory(fd + "/INBOUND.HIS");
    EXPECT_TRUE(history.WholeRecords) << name;
    const Repeats repeats = CheckEveryFaxPosted(in.Faxes, netmail, history, name);
    EXPECT_LE(repeats.FaxesRepeated, 1) << name << ": only the fax in hand may repeat\n"
                                        << first.Stdout;
    repeated += repeats.FaxesRepeated;
    mostRepeated = std::max(mostRepeated, repeats.FaxesRepeated);
    ++trials;
  }
  EXPECT_GT(shortened, trials / 3) << "most limits must shorten the log in place";
  std::printf(
      "file-size limit at every %d bytes from %d to %d on a %d-fax run: %d trials, %d with "
      "the log shortened in place; faxes repeated %d (at most %d in one trial), pieces of "
      "lines %d\n",
      kStep, kFirst, kLast, kFaxes, trials, shortened, repeated, mostRepeated, pieces);
}

// A receiver's way of appending a line: under the lock of the whole log, in one write,
// on the file the path names once the lock is granted (the run may have erased or
// replaced it meanwhile); a log that is gone is created with its header lines.
void AppendLocked(const std::string& log, const std::string& line) {
  for (;;) {
    int fd = ::open(log.c_str(), O_RDWR | O_APPEND);
    if (fd < 0) fd = ::open(log.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    struct stat locked {
    }, named{};
    if (::fcntl(fd, F_OFD_SETLKW, &whole) == 0 && ::fstat(fd, &locked) == 0 &&
        ::stat(log.c_str(), &named) == 0 && locked.st_ino == named.st_ino) {
      const std::string bytes = (locked.st_size == 0 ? FaxLog({}) : "") + line;
      const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      ::close(fd);
      ASSERT_TRUE(ok);
      return;
    }
    ::close(fd);
  }
}

TEST(ExactlyOnce, ReceiverAppendingAllThroughALongRun) {
  const int kFaxes = 2000, kAfterTheRun = 5;
  ScratchDir dir(FastBase());
  const std::string netmail = dir / "netmail", fd = dir / "fd";
  Instance in = MakeInstance(dir / "line", "L", kFaxes, netmail, fd);
  std::vector<std::string> appended;
  std::atomic<bool> running{true};
  auto appendOne = [&] {
    char name[16];
    std::snprintf(name, sizeof name, "N%07zu.FAX", appended.size() + 1);
    appended.emplace_back(name);
    FaxLineFields fields;
    fields.FileName = name;
    fields.RemoteId = name;
    AppendLocked(in.Log, FaxLine(fields) + "\r\n");
  };
  std::thread receiver([&] {
    // All through the run, at a pace it keeps up with, and a few lines after it.
    while (running && appended.size() < 400) {
      appendOne();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < kAfterTheRun; ++i) appendOne();
  });
  const RunResult first = RunIn(in.Dir);
  running = false;
  receiver.join();
  ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
  const std::size_t afterFirst = PostedFaxes(netmail).size();
  ASSERT_TRUE(fs::exists(in.Log));
  const RunResult second = RunIn(in.Dir);
  ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
  EXPECT_FALSE(fs::exists(in.Log));

  std::vector<std::string> all = in.Faxes;
  all.insert(all.end(), appended.begin(), appended.end());
  const Repeats repeats =
      CheckEveryFaxPosted(all, netmail, ReadHistory(fd + "/INBOUND.HIS"), "append");
  EXPECT_EQ(repeats.Messages + repeats.Records, 0);
  const std::size_t appendedFirst = afterFirst - static_cast<std::size_t>(kFaxes);
  EXPECT_GT(appendedFirst, 0U) << "lines appended during the run are read by it";
  std::printf(
      "appending receiver: %d faxes in the log, %zu appended; the first run posted %zu "
      "of them, the second the other %zu; repeats %d\n",
      kFaxes, appended.size(), appendedFirst, appended.size() - appendedFirst,
      repeats.Messages + repeats.Records);
}

}  // namespace
}  // namespace tarnwell::testing
