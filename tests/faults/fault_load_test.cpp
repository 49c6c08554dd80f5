// SPDX-License-Identifier: GPL-2.0-or-later
// Faults and load, end to end: the built program under a full disk, a vanishing netmail
// folder, a second instance, a kill in mid-run and large inputs. Whatever happens, no
// fax may be lost: each is either posted as a complete message or still in a kept log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "faults_helpers.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

TEST(Faults, DiskFullWhileWritingMessagesKeepsTheLog) {
  ScratchDir dir;
  RunSetup s = MakeSetup(dir.Path(), FaxNames("FAX", 3), dir / "netmail");
  RunOptions options;
  options.WorkingDir = dir.Path();
  options.FileSizeLimit = 400;  // every message needs more than this
  RunResult r = RunBinary({}, options);
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout << r.Stderr;
  EXPECT_EQ(CountOccurrences(r.Stdout, kMark + " ERROR: Could not write message\n"), 3);
  EXPECT_NE(r.Stdout.find(kMark + " Keeping: fax.log\n"), std::string::npos) << r.Stdout;
  EXPECT_EQ(ReadFileBytes(s.Log), s.LogBytes);
  EXPECT_TRUE(ListDir(s.Netmail).empty()) << "partial or temporary files left behind";
}

TEST(Faults, FullDiskUnderTheActivityLogEndsTheRunWithNothingLost) {
  ScratchDir dir;
  RunSetup s = MakeSetup(dir.Path(), FaxNames("FAX", 2), dir / "netmail", "LOG_FILE act.log\r\n");
  RunOptions options;
  options.WorkingDir = dir.Path();
  options.FileSizeLimit = 10;  // less than the activity log's first line
  RunResult r = RunBinary({}, options);
  EXPECT_EQ(r.ExitCode, 101) << r.Stdout << r.Stderr;
  EXPECT_EQ(r.Stderr,
            "Runtime error 101\ntarnwell: write: " + (dir / "act.log") + ": File too large\n");
  EXPECT_EQ(ReadFileBytes(s.Log), s.LogBytes);
}

TEST(Faults, NetmailFolderThatDisappearsDuringTheRun) {
  ScratchDir dir;
  const int kFaxes = 400;
  RunSetup s = MakeSetup(dir.Path(), FaxNames("FAX", kFaxes), dir / "netmail");
  std::string moved = dir / "netmail.gone";
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) {
      if (MessageFiles(s.Netmail).size() >= 5) {
        fs::rename(s.Netmail, moved);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  RunOptions options;
  options.WorkingDir = dir.Path();
  RunResult r = RunBinary({}, options);
  done = true;
  mover.join();
  ASSERT_TRUE(fs::exists(moved)) << "the run ended before the folder could be moved";
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  // The log is kept, so every fax not posted before the move is posted on the next run.
  EXPECT_EQ(ReadFileBytes(s.Log), s.LogBytes);
  EXPECT_NE(r.Stdout.find(kMark + " Keeping: fax.log\n"), std::string::npos);
  std::multiset<std::string> posted = PostedFaxes(moved);
  int failed = CountOccurrences(r.Stdout, kMark + " ERROR: Could not write message\n");
  EXPECT_EQ(static_cast<int>(posted.size()) + failed, kFaxes);
  EXPECT_FALSE(fs::exists(s.Netmail)) << "the program recreated the folder";
}

TEST(Load, TwoInstancesPostingIntoOneFolder) {
  ScratchDir dir;
  const int kFaxes = 150;
  std::string netmail = dir / "netmail";
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  RunSetup a = MakeSetup(dir / "a", FaxNames("A", kFaxes), netmail);
  RunSetup b = MakeSetup(dir / "b", FaxNames("B", kFaxes), netmail);
  RunResult ra, rb;
  std::thread other([&] {
    RunOptions options;
    options.WorkingDir = b.Dir;
    rb = RunBinary({}, options);
  });
  RunOptions options;
  options.WorkingDir = a.Dir;
  ra = RunBinary({}, options);
  other.join();
  ASSERT_EQ(ra.ExitCode, 0) << ra.Stderr;
  ASSERT_EQ(rb.ExitCode, 0) << rb.Stderr;

  std::multiset<std::string> posted = PostedFaxes(netmail);
  std::set<std::string> distinct(posted.begin(), posted.end());
  EXPECT_EQ(distinct.size(), posted.size()) << "a fax was posted twice in one run";
  for (const auto& [setup, result, prefix] :
       {std::tuple{&a, &ra, std::string("A")}, std::tuple{&b, &rb, std::string("B")}}) {
    int failed = CountOccurrences(result->Stdout, kMark + " ERROR: Could not write message\n");
    int mine = 0;
    for (const std::string& name : posted) mine += name.rfind(prefix, 0) == 0 ? 1 : 0;
    EXPECT_EQ(mine + failed, kFaxes) << prefix;
    // A run that could not write a message keeps those faxes in its log; a clean run
    // erases it.
    EXPECT_EQ(fs::exists(setup->Log), failed > 0) << prefix;
    if (failed > 0) {
      EXPECT_EQ(static_cast<int>(LoggedFaxes(ReadFileBytes(setup->Log)).size()), failed) << prefix;
    }
  }
  EXPECT_TRUE(Leftovers(netmail).empty());
}

TEST(Faults, KilledInTheMiddleOfALongRun) {
  ScratchDir dir;
  RunSetup s = MakeSetup(dir.Path(), FaxNames("FAX", 5000), dir / "netmail");
  RunOptions options;
  options.WorkingDir = dir.Path();
  options.KillAfterMilliseconds = 300;
  RunResult r = RunBinary({}, options);
  ASSERT_EQ(r.ExitCode, 128 + 9) << "the run ended before it was killed: " << r.Stdout;
  EXPECT_EQ(ReadFileBytes(s.Log), s.LogBytes) << "the log must survive the kill";
  PostedFaxes(s.Netmail);  // every visible message is complete
  // At most the one message being built may have left its temporary file.
  EXPECT_LE(Leftovers(s.Netmail).size(), 1U);
}

TEST(Load, TenThousandFinishedFaxes) {
  // Flushing to disk is the cost of every message; in memory it costs nothing.
  ScratchDir dir(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string());
  const int kFaxes = 10000;
  RunSetup s = MakeSetup(dir.Path(), FaxNames("FAX", kFaxes), dir / "netmail");
  RunOptions options;
  options.WorkingDir = dir.Path();
  RunResult r = RunBinary({}, options);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_FALSE(fs::exists(s.Log));
  std::vector<std::string> files = MessageFiles(s.Netmail);
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kFaxes));
  EXPECT_EQ(fs::path(files.front()).filename(), "2.msg");
  EXPECT_EQ(fs::path(files.back()).filename(), std::to_string(kFaxes + 1) + ".msg");
  EXPECT_EQ(PostedFaxes(s.Netmail).size(), static_cast<std::size_t>(kFaxes));
}

TEST(Load, TemplateOfFiveThousandPadStatements) {
  ScratchDir dir;
  std::string line;
  for (int i = 0; i < 5; ++i) line += "@padR(6,\"@numpages@\")|@padL(4,\"x\")|";
  std::string tpl;
  for (int i = 0; i < 500; ++i) tpl += line + "\r\n";  // 10 statements a line
  WriteFileBytes(dir / "cover.tpl", tpl);
  RunSetup s = MakeSetup(dir.Path(), FaxNames("FAX", 1), dir / "netmail",
                         "COVERPAGE_TEMPLATE cover.tpl\r\n");
  RunOptions options;
  options.WorkingDir = dir.Path();
  RunResult r = RunBinary({}, options);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  std::vector<std::string> files = MessageFiles(s.Netmail);
  ASSERT_EQ(files.size(), 1U);
  StoredMessage message = ReadStoredMessage(files[0]);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "     3|x   |";
  EXPECT_EQ(CountOccurrences(message.Body, expected + "\r"), 500);
}

}  // namespace
}  // namespace tarnwell::testing
