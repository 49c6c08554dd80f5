// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-faxin and tarnwell in a spool that others can write, run as the hook's user
// (root, where the tests run as root): a link or a device at the receive log's name, a
// folder swapped for another user's link, before a run or during it, and --run with a
// PATH that names the current folder. Nothing is written outside the configured
// folders, and every refusal leaves nothing behind. The placed fax keeps the
// receiver's permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fax_files.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::ListDir;
using testing::PathExists;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string BuiltFaxIn() {
  return (fs::path(TARNWELL_BINARY).parent_path() / "tarnwell-faxin").string();
}

// A program named tarnwell at path that only leaves a mark at mark.
void PlantTarnwell(const std::string& path, const std::string& mark) {
  WriteFileBytes(path, "#!/bin/sh\necho \"$0\" >> '" + mark + "'\n");
  ::chmod(path.c_str(), 0755);
}

class RunStartsTarnwell : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
    fs::create_directories(dir / "spool/in");
    fs::create_directories(dir / "spool/bin");
    fs::create_directories(dir / "lib");
    fs::create_directories(dir / "trusted");
    WriteFileBytes(dir / "TARNWELL.CFG", "FAXIN_LOG " + (dir / "spool/FAXIN.LOG") +
                                             "\r\nFAX_INBOUND " + (dir / "spool/in") + "\r\n");
    // tarnwell-faxin where no tarnwell is beside it.
    fs::copy_file(BuiltFaxIn(), dir / "lib/tarnwell-faxin");
    // What a user who can write the spool plants there: ./tarnwell and bin/tarnwell.
    PlantTarnwell(dir / "spool/tarnwell", dir / "planted.txt");
    PlantTarnwell(dir / "spool/bin/tarnwell", dir / "planted.txt");
    PlantTarnwell(dir / "trusted/tarnwell", dir / "trusted.txt");
    page = testing::G3Page(dir, "fn1.01", "page");
  }

  RunResult Hook(const std::vector<std::string>& options, const std::string& path) {
    RunOptions run;
    run.Binary = dir / "lib/tarnwell-faxin";
    run.WorkingDir = dir / "spool";
    run.Env = {{"PATH", path}};
    std::vector<std::string> args = {"-c", dir / "TARNWELL.CFG", "--run"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& arg :
         {std::string("--mgetty"), std::string("0"), std::string("ID"), std::string("1"), page}) {
      args.push_back(arg);
    }
    return RunBinary(args, run);
  }

  ScratchDir dir;
  std::string page;
};

TEST_F(RunStartsTarnwell, NeverFromTheCurrentFolderWhateverPathHolds) {
  // Every PATH that names the current folder, by an empty element or a relative one.
  for (const std::string path : {"", ":", "/nonexistent:", ":/nonexistent",
                                 "/nonexistent::/nonexistent", ".", "bin", "./bin:."}) {
    SCOPED_TRACE("PATH=" + path);
    const RunResult in = Hook({}, path);
    EXPECT_EQ(in.ExitCode, 1) << in.Stderr;
    EXPECT_NE(in.Stderr.find("tarnwell could not be started (DOS error 2)"), std::string::npos)
        << in.Stderr;
    EXPECT_FALSE(PathExists(dir / "planted.txt")) << ReadFileBytes(dir / "planted.txt");
  }
  // An absolute folder on PATH is searched, after empty elements that are not.
  const RunResult found = Hook({}, "::" + (dir / "trusted"));
  EXPECT_EQ(found.ExitCode, 0) << found.Stderr;
  EXPECT_EQ(ReadFileBytes(dir / "trusted.txt"), dir / "trusted/tarnwell\n");
  EXPECT_FALSE(PathExists(dir / "planted.txt"));
}

TEST_F(RunStartsTarnwell, AnAbsolutePathGivenIsRunAsItIs) {
  const RunResult in = Hook({"--tarnwell", dir / "trusted/tarnwell"}, ":");
  EXPECT_EQ(in.ExitCode, 0) << in.Stderr;
  EXPECT_EQ(ReadFileBytes(dir / "trusted.txt"), dir / "trusted/tarnwell\n");
  // A relative one is bad usage, refused before anything is entered.
  for (const std::string relative : {"tarnwell", "./tarnwell", "bin/tarnwell"}) {
    const RunResult bad = Hook({"--tarnwell", relative}, dir / "trusted");
    EXPECT_EQ(bad.ExitCode, 2) << bad.Stderr;
    EXPECT_NE(bad.Stderr.find("--tarnwell needs an absolute path"), std::string::npos)
        << bad.Stderr;
  }
  EXPECT_FALSE(PathExists(dir / "planted.txt"));
  EXPECT_EQ(testing::ListDir(dir / "spool/in").size(), 1u);
}

// A user id no one on the machine has: the owner of what "another user" plants.
constexpr uid_t kOtherUser = 4242;

class HostileSpool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
    // The spool every user may write, as /tmp; etc stands for a folder of root's.
    for (const char* folder : {"spool/in", "spool/netmail", "etc"})
      fs::create_directories(dir / folder);
    ::chmod((dir / "spool").c_str(), 01777);
    WriteFileBytes(dir / "etc/shadow", "root:secret\n");
    ::chmod((dir / "etc/shadow").c_str(), 0600);
    fs::copy_file(std::string(TARNWELL_SOURCE_DIR) + "/examples/setup/cover.tpl",
                  dir / "cover.tpl");
    WriteFileBytes(dir / "TARNWELL.CFG", "FAXIN_LOG " + (dir / "spool/FAXIN.LOG") +
                                             "\r\nFAX_INBOUND " + (dir / "spool/in") +
                                             "\r\nNETMAIL_PATH " + (dir / "spool/netmail") +
                                             "\r\nCOVERPAGE_TEMPLATE " + (dir / "cover.tpl") +
                                             "\r\nSYSOP_NAME The Sysop\r\nADDRESS 2:250/100\r\n");
    page = testing::G3Page(dir, "fn1.01", "page");
  }

  RunResult FaxIn(const std::vector<std::string>& args = {}) {
    RunOptions run;
    run.Binary = BuiltFaxIn();
    run.WorkingDir = dir / "spool";
    std::vector<std::string> all = {"-c", dir / "TARNWELL.CFG"};
    all.insert(all.end(), args.begin(), args.end());
    if (args.empty()) all.insert(all.end(), {"--mgetty", "0", "';sh ./evil;#'", "1", page});
    return RunBinary(all, run);
  }

  RunResult Tarnwell() {
    RunOptions run;
    run.WorkingDir = dir / "spool";
    return RunBinary({"-C" + (dir / "TARNWELL.CFG")}, run);
  }

  // Root's folder holds what it held, and the inbound folder no fax.
  void NothingWrittenOutside(const std::string& inbound = "spool/in") {
    EXPECT_EQ(ListDir(dir / "etc"), (std::vector<std::string>{"shadow"}));
    EXPECT_EQ(ReadFileBytes(dir / "etc/shadow"), "root:secret\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "etc/shadow").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    if (!inbound.empty()) {
      EXPECT_TRUE(ListDir(dir / inbound).empty());
    }
  }

  ScratchDir dir;
  std::string page;
};

TEST_F(HostileSpool, TheLogsNameIsNeverALinkOrADevice) {
  const std::string log = dir / "spool/FAXIN.LOG";
  struct Plant {
    const char* What;
    std::function<void()> Make;
    bool Link;  // else a device node: only root can make one, and reading it is harmless
  };
  // The links another user planted, where the test may give them one.
  auto plantLink = [&](const std::string& target) {
    fs::create_symlink(target, log);
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(log.c_str(), kOtherUser, kOtherUser), 0);
    }
  };
  const Plant plants[] = {
      {"a link to a root-only file", [&] { plantLink(dir / "etc/shadow"); }, true},
      {"a link to a device", [&] { plantLink("/dev/null"); }, true},
      {"a device node",
       [&] {
         if (::mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
           GTEST_SKIP() << "mknod needs root";
       },
       false},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.What);
    plant.Make();
    if (!PathExists(log) && !fs::is_symlink(log)) return;  // skipped
    const RunResult in = FaxIn();
    EXPECT_EQ(in.ExitCode, 1) << in.Stderr;
    EXPECT_NE(in.Stderr.find("cannot append to the receive log " + log +
                             " (DOS error 5: not a regular file"),
              std::string::npos)
        << in.Stderr;
    NothingWrittenOutside();
    // tarnwell reads no log through another user's link (as when there is none).
    const RunResult run = Tarnwell();
    if (plant.Link && ::geteuid() == 0) {
      EXPECT_NE(run.Stdout.find("Fax Logfile *NOT* Found"), std::string::npos) << run.Stdout;
      EXPECT_EQ(run.Stdout.find("Erasing"), std::string::npos) << run.Stdout;
    }
    NothingWrittenOutside();
    EXPECT_TRUE(ListDir(dir / "spool/netmail").empty());
    fs::remove(log);
  }
}

TEST_F(HostileSpool, AFolderSwappedForAnotherUsersLinkIsNeverWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another user as its owner";
  // Planted before the hook runs: the inbound folder.
  fs::rename(dir / "spool/in", dir / "spool/in.real");
  fs::create_symlink(dir / "etc", dir / "spool/in");
  ASSERT_EQ(::lchown((dir / "spool/in").c_str(), kOtherUser, kOtherUser), 0);
  RunResult in = FaxIn();
  EXPECT_EQ(in.ExitCode, 1) << in.Stderr;
  EXPECT_EQ(in.Stderr, "tarnwell-faxin: the FAX_INBOUND folder " + (dir / "spool/in/") +
                           " cannot be used\ntarnwell-faxin: stat: " + (dir / "spool/in/") +
                           ": is reached through a symbolic link another user made\n");
  NothingWrittenOutside("spool/in.real");
  EXPECT_FALSE(PathExists(dir / "spool/FAXIN.LOG"));
  fs::remove(dir / "spool/in");
  fs::rename(dir / "spool/in.real", dir / "spool/in");

  // The netmail folder, between the hook and the run: a run as root finds no owner to
  // run as and stops before it writes anything; the fax stays in the log, and is posted
  // once the folder is back.
  in = FaxIn();
  ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
  fs::rename(dir / "spool/netmail", dir / "spool/netmail.real");
  fs::create_symlink(dir / "etc", dir / "spool/netmail");
  ASSERT_EQ(::lchown((dir / "spool/netmail").c_str(), kOtherUser, kOtherUser), 0);
  const std::string log = ReadFileBytes(dir / "spool/FAXIN.LOG");
  const RunResult refused = Tarnwell();
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Stdout.find("ERROR: Could not run as the owner of the netmail folder"),
            std::string::npos)
      << refused.Stdout;
  NothingWrittenOutside("");
  EXPECT_EQ(ReadFileBytes(dir / "spool/FAXIN.LOG"), log);
  fs::remove(dir / "spool/netmail");
  fs::rename(dir / "spool/netmail.real", dir / "spool/netmail");
  const RunResult posted = Tarnwell();
  EXPECT_EQ(posted.ExitCode, 0) << posted.Stdout;
  EXPECT_EQ(testing::MessageFiles(dir / "spool/netmail").size(), 1u);
}

TEST_F(HostileSpool, AnInboundFolderSwappedWhileFaxesArriveIsNeverWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another user as its owner";
  // Another user swaps the folder for a link to root's folder and back, over and over,
  // while faxes arrive: each is placed in the real folder and entered, or refused with
  // nothing left.
  // The link is theirs from the moment it stands at the folder's name: made aside, then
  // renamed into place.
  const std::string in = dir / "spool/in", real = dir / "spool/in.real", link = dir / "spool/link";
  fs::create_symlink(dir / "etc", link);
  ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      std::error_code ignored;
      fs::rename(in, real, ignored);
      fs::rename(link, in, ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      fs::rename(in, link, ignored);
      fs::rename(real, in, ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  int entered = 0;
  std::string refusals;
  for (int call = 0; call < 30; ++call) {
    const RunResult in = FaxIn();
    EXPECT_TRUE(in.ExitCode == 0 || in.ExitCode == 1) << in.Stderr;
    if (in.ExitCode == 0) ++entered;
    refusals += in.Stderr;
  }
  stop = true;
  swapper.join();
  NothingWrittenOutside("");
  EXPECT_EQ(ListDir(dir / "spool/in").size(), static_cast<std::size_t>(entered)) << refusals;
  if (entered > 0) {
    const std::string log = ReadFileBytes(dir / "spool/FAXIN.LOG");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), entered + 2) << log;
  }
}

TEST_F(HostileSpool, ThePlacedFaxIsOpenToOthersNoMoreThanTheReceiversFile) {
  struct Case {
    mode_t Umask;
    mode_t Given;
    mode_t Placed;
  };
  // Made as any new file, under the umask; then what others may not do with the
  // receiver's file (HylaFAX's 0600, mgetty-fax's 0640) they may not do with the fax.
  for (const Case c :
       {Case{022, 0600, 0640}, Case{022, 0640, 0640}, Case{022, 0644, 0644}, Case{022, 04757, 0644},
        Case{0, 0600, 0660}, Case{0, 0666, 0666}, Case{027, 0666, 0640}}) {
    SCOPED_TRACE(std::to_string(c.Umask) + " " + std::to_string(c.Given));
    const mode_t previous = ::umask(c.Umask);
    ASSERT_EQ(::chmod(page.c_str(), c.Given), 0);
    const RunResult in = FaxIn({"--mgetty", "0", "ID", "1", page});
    ::umask(previous);
    ASSERT_EQ(in.ExitCode, 0) << in.Stderr;
    const std::vector<std::string> placed = ListDir(dir / "spool/in");
    ASSERT_EQ(placed.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "spool/in/" + placed[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.Placed);
    fs::remove(dir / "spool/in/" + placed[0]);
  }
}

}  // namespace
}  // namespace tarnwell
