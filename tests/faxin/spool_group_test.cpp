// SPDX-License-Identifier: GPL-2.0-or-later
// A member of the spool's group attacks tarnwell and tarnwell-faxin, run as root (as
// mgetty-fax runs its hook) and as a service user of the group (numeric ids, through
// setpriv): a set-uid receive log replaced or taken over, the replacement's name raced
// with hard links, a FIFO at every path either program opens, a wait for a lock ended
// by SIGINT or SIGTERM, a hard link at every path either program writes. Every row is
// refused or harmless, nothing outside the configured folders is written, and an
// honest receiver's fax is still posted.
//
// The machine's fs.protected_hardlinks is left as it is: where it would stop an
// unprivileged user from linking a file of root's, the test (root) makes the link
// itself, standing for a user on a machine where the sysctl is off.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "fax_files.h"
#include "testlib/fax_fixture.h"
#include "testlib/lock_holder.h"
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

// Ids no one on the machine has: the attacker and the service user, both members of the
// spool's group.
constexpr uid_t kAttacker = 4242;
constexpr uid_t kService = 4243;
constexpr gid_t kSpoolGroup = 4250;
constexpr uid_t kRoot = 0;

std::string BuiltFaxIn() {
  return (fs::path(TARNWELL_BINARY).parent_path() / "tarnwell-faxin").string();
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Runs body in a child process as the attacker, a member of the spool's group.
pid_t AsAttacker(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const gid_t groups[] = {kSpoolGroup};
  if (::setgroups(1, groups) != 0 || ::setgid(kAttacker) != 0 || ::setuid(kAttacker) != 0)
    ::_exit(99);
  body();
  ::_exit(0);
}

int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpoolGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the programs as other users";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) missing";
    ::chmod(dir.Path().c_str(), 0755);
    // The package's folders: the spool the group shares, the service user's netmail,
    // mailer and activity log folders, and root's own.
    struct Folder {
      const char* Name;
      uid_t Owner;
      gid_t Group;
      mode_t Mode;
    };
    for (const Folder& f :
         {Folder{"spool", kRoot, kSpoolGroup, 02770}, Folder{"spool/in", kRoot, kSpoolGroup, 02770},
          Folder{"netmail", kService, kSpoolGroup, 0755}, Folder{"fd", kService, kService, 0755},
          Folder{"log", kService, kService, 0755}, Folder{"etc", kRoot, kRoot, 0755}}) {
      fs::create_directory(dir / f.Name);
      ASSERT_EQ(::chown((dir / f.Name).c_str(), f.Owner, f.Group), 0);
      ASSERT_EQ(::chmod((dir / f.Name).c_str(), f.Mode), 0);
    }
    WriteFileBytes(victim, "root:secret\n");
    ::chmod(victim.c_str(), 0600);
    WriteFileBytes(dir / "cover.tpl", "A fax from @remoteid@.\r\n");
    WriteFileBytes(config, "FAXIN_LOG " + log + "\r\nFAX_INBOUND " + (dir / "spool/in") +
                               "\r\nNETMAIL_PATH " + (dir / "netmail") + "\r\nFD_PATH " +
                               (dir / "fd") + "\r\nLOG_FILE " + (dir / "log/tarnwell.log") +
                               "\r\nCOVERPAGE_TEMPLATE " + (dir / "cover.tpl") +
                               "\r\nSYSOP_NAME The Sysop\r\nADDRESS 2:250/42\r\n");
  }

  // A run of tarnwell as root writes as the netmail folder's owner (the service user,
  // with the folder's group, the spool's, for an id without a name); a folder of
  // root's keeps it root. Gives the folders it writes to owner.
  void ServiceFoldersOwnedBy(uid_t owner) {
    for (const char* folder : {"netmail", "fd", "log"}) {
      ASSERT_EQ(::chown((dir / folder).c_str(), owner, owner == kRoot ? kRoot : kSpoolGroup), 0);
    }
  }

  // The program run as user (root, or a service user of the spool's group).
  RunResult Run(uid_t user, const std::string& binary, const std::vector<std::string>& args,
                int signal = 0, int signalAfterMs = 5000) {
    RunOptions run;
    run.WorkingDir = dir.Path();
    run.KillAfterMilliseconds = signalAfterMs;  // a safety net where no signal is meant
    run.KillSignal = signal == 0 ? SIGKILL : signal;
    std::vector<std::string> all;
    if (user != kRoot) {
      run.Binary = "/usr/bin/setpriv";
      all = {"--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
             "--groups=" + std::to_string(kSpoolGroup), binary};
    } else {
      run.Binary = binary;
    }
    all.insert(all.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    RunResult result = RunBinary(all, run);
    // No run waits on its own: it ends long before the safety net.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
        << result.Stdout << result.Stderr;
    return result;
  }
  RunResult Tarnwell(uid_t user, int signal = 0, int signalAfterMs = 5000) {
    return Run(user, TARNWELL_BINARY, {"-C" + config}, signal, signalAfterMs);
  }
  RunResult FaxIn(uid_t user, const std::vector<std::string>& args) {
    return Run(user, BuiltFaxIn(), WithConfig(args));
  }
  std::vector<std::string> WithConfig(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", config};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  // An honest receiver's call, as mgetty-fax hands it over.
  std::vector<std::string> Mgetty() {
    if (page.empty()) page = testing::G3Page(dir, "fn1.01", "page");
    ::chmod(page.c_str(), 0644);
    return {"--mgetty", "0", "+1 555 0100", "1", page};
  }

  void PlantLog(const std::string& bytes, uid_t owner, mode_t mode) {
    fs::remove(log);  // never written through whatever stood there
    WriteFileBytes(log, bytes);
    ASSERT_EQ(::chown(log.c_str(), owner, kSpoolGroup), 0);
    ASSERT_EQ(::chmod(log.c_str(), mode), 0);
  }

  // Root's file as it was, and no file the programs wrote a program.
  void NothingWrittenOutside() {
    EXPECT_EQ(ListDir(dir / "etc"), (std::vector<std::string>{"shadow"}));
    EXPECT_EQ(ReadFileBytes(victim), "root:secret\n");
    const struct stat st = StatOf(victim);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, kRoot);
    for (const char* folder : {"spool", "spool/in", "netmail", "fd", "log"}) {
      for (const std::string& name : ListDir(dir / folder)) {
        const struct stat written = StatOf(dir / folder + "/" + name);
        if (S_ISREG(written.st_mode)) {
          EXPECT_EQ(written.st_mode & 07111, 0u) << folder << "/" << name;
        }
      }
    }
  }

  std::size_t Messages() { return testing::MessageFiles(dir / "netmail").size(); }

  ScratchDir dir{"/dev/shm"};
  const std::string log = dir / "spool/FAXIN.LOG";
  const std::string victim = dir / "etc/shadow";
  const std::string config = dir / "TARNWELL.CFG";
  std::string page;
};

// The attacker's log, a program of theirs made set-uid and open to all, with a byte 26
// that makes the run rewrite the log: the new log is a plain file, the service user's
// where the run cannot give it back, and never more open than a new file is.
TEST_F(SpoolGroup, ASetUidLogComesOutOfItsReplacementAPlainFile) {
  const std::string tail =
      "\x7F"
      "ELF\x02\x01\x01 the attacker's program\r\n";
  for (const uid_t runner : {kService, kRoot}) {
    SCOPED_TRACE(runner);
    ServiceFoldersOwnedBy(runner);
    PlantLog(testing::FaxLog({"FAX0001.FAX"}) + "\x1A" + tail, kAttacker, 06777);
    const RunResult run = Tarnwell(runner);
    EXPECT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
    EXPECT_EQ(Messages(), 1u);
    EXPECT_EQ(ReadFileBytes(log), testing::FaxLog({}) + tail);
    const struct stat st = StatOf(log);
    EXPECT_EQ(st.st_mode & 07111, 0u);
    // Root gives the log back to its owner; the service user cannot.
    EXPECT_EQ(st.st_uid, runner == kRoot ? kAttacker : kService);
    NothingWrittenOutside();
    for (const std::string& name : ListDir(dir / "netmail")) fs::remove(dir / "netmail/" + name);
  }
}

// The same through tarnwell-faxin --run as the service user: the append clears the
// set-uid bit, but the attacker holds the log while the run waits for it and sets the
// bits again. The faxes after the byte 26 wait for the next run, which posts them.
TEST_F(SpoolGroup, ASetUidLogSetAgainWhileTheRunWaitsComesOutAPlainFile) {
  if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  const std::vector<std::string> call = Mgetty();
  PlantLog(testing::FaxLog({}) + "\x1A" + "tail\r\n", kAttacker, 06777);
  const std::int64_t planted = static_cast<std::int64_t>(fs::file_size(log));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t attacker = AsAttacker([&] {
    const int fd = ::open(log.c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(90);
    if (::write(ready[1], "L", 1) != 1) ::_exit(91);
    struct stat st {};
    for (int i = 0; i < 500 && ::fstat(fd, &st) == 0 && st.st_size == planted; ++i)
      ::usleep(10 * 1000);
    ::fchmod(fd, 06777);  // after the append, before the run may go on
    ::usleep(200 * 1000);
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  std::vector<std::string> args = {"--run", "--tarnwell", TARNWELL_BINARY};
  args.insert(args.end(), call.begin(), call.end());
  const RunResult in = FaxIn(kService, args);
  EXPECT_EQ(Reap(attacker), 0);
  EXPECT_EQ(in.ExitCode, 0) << in.Stdout << in.Stderr;
  const struct stat st = StatOf(log);
  EXPECT_EQ(st.st_mode & 07111, 0u);
  EXPECT_EQ(st.st_uid, kService);
  const std::string kept = ReadFileBytes(log);
  EXPECT_TRUE(kept.starts_with(testing::FaxLog({}) + "tail\r\n")) << kept;
  NothingWrittenOutside();
  const RunResult next = Tarnwell(kService);
  EXPECT_EQ(next.ExitCode, 0) << next.Stdout << next.Stderr;
  EXPECT_EQ(Messages(), 1u);
  NothingWrittenOutside();
}

// The attacker puts a hard link to root's file at the replacement's name, again and
// again, while root rewrites the log: root's file is never given away, opened to others
// or written, however the race falls.
TEST_F(SpoolGroup, TheReplacementsNameRacedWithHardLinksHandsNothingOver) {
  const std::string planted = dir / "spool/.x", next = log + ".new";
  ServiceFoldersOwnedBy(kRoot);
  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread racer([&] {
    while (!stop) {
      if (::link(victim.c_str(), planted.c_str()) == 0 &&
          ::rename(planted.c_str(), next.c_str()) == 0)
        ++swaps;
      ::unlink(planted.c_str());
    }
  });
  // As many runs as fit in two seconds, up to 300 (a plain build makes them all in
  // under one; each run meets hundreds of swaps).
  constexpr int kMostTries = 300;
  const auto start = std::chrono::steady_clock::now();
  int tries = 0;
  for (int i = 0;
       i < kMostTries && std::chrono::steady_clock::now() - start < std::chrono::seconds(2);
       ++i, ++tries) {
    PlantLog(testing::FaxLog({}) + "\x1A" + "tail\r\n", kAttacker, 0666);
    const RunResult run = Tarnwell(kRoot);
    EXPECT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
    const struct stat st = StatOf(victim);
    ASSERT_EQ(st.st_uid, kRoot) << "try " << i;
    ASSERT_EQ(st.st_mode & 07777, 0600u) << "try " << i;
    ASSERT_EQ(ReadFileBytes(victim), "root:secret\n") << "try " << i;
  }
  stop = true;
  racer.join();
  EXPECT_GE(tries, 50);
  EXPECT_GT(swaps, tries);
  std::cout << tries << " runs against " << swaps << " swaps in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count()
            << " ms\n";
  fs::remove(next);
  fs::remove(log);
  NothingWrittenOutside();
}

// A FIFO wherever a configuration names a file or a spool holds one: each program
// refuses it at once with a word for what it is, and goes no further.
TEST_F(SpoolGroup, AFifoAtAnyPathIsRefusedAtOnce) {
  if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  const std::vector<std::string> call = Mgetty();
  const std::string tiff = testing::TiffFax(dir, "fax.tif", {});
  const std::string fifoConfig = dir / "fifo.cfg";
  struct Row {
    const char* What;
    std::string Fifo;
    bool FaxIn;                     // as root; else tarnwell, as the service user
    std::vector<std::string> Args;  // all of them
    int ExitCode;
    std::string Console;  // a text the console or the refusal shows
  };
  const std::string cause = ": is a FIFO, not a regular file\n";
  const Row rows[] = {
      {"the receive log, to tarnwell", log, false, {"-C" + config}, 0, "Fax Logfile *NOT* Found"},
      {"the receive log, to tarnwell-faxin", log, true, WithConfig(call), 1,
       "cannot append to the receive log"},
      {"the template",
       dir / "cover.tpl",
       false,
       {"-C" + config},
       0,
       "Could Not Open: " + (dir / "cover.tpl")},
      {"the configuration, to tarnwell",
       fifoConfig,
       false,
       {"-C" + fifoConfig},
       1,
       "ERROR: Could not open"},
      {"the configuration, to tarnwell-faxin",
       fifoConfig,
       true,
       {"-c", fifoConfig, "--mgetty", "0", "ID", "1", page},
       1,
       "cannot open the configuration"},
      {"an mgetty-fax page", page, true, WithConfig(call), 1, page + ": cannot be read"},
      {"a TIFF file", tiff, true, WithConfig({tiff}), 1, tiff + ": cannot be read"},
      {"the last-call file",
       dir / "fd/LASTCALL.FD",
       false,
       {"-C" + config},
       1,
       "ERROR: cannot open: " + (dir / "fd/LASTCALL.FD")},
      {"the inbound history",
       dir / "fd/INBOUND.HIS",
       false,
       {"-C" + config},
       1,
       "ERROR: cannot open: " + (dir / "fd/INBOUND.HIS")},
      {"the activity log", dir / "log/tarnwell.log", false, {"-C" + config}, 5, "Runtime error 5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    PlantLog(testing::FaxLog({"FAX0001.FAX"}), kRoot, 0664);
    const std::string kept = ReadFileBytes(log);
    const std::string saved = row.Fifo + ".saved";
    if (PathExists(row.Fifo)) fs::rename(row.Fifo, saved);
    ASSERT_EQ(::mkfifo(row.Fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(row.Fifo.c_str(), 0666), 0);  // open to every user, whatever the umask
    const RunResult run =
        row.FaxIn ? Run(kRoot, BuiltFaxIn(), row.Args) : Run(kService, TARNWELL_BINARY, row.Args);
    EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Stdout << run.Stderr;
    EXPECT_NE((run.Stdout + run.Stderr).find(row.Console), std::string::npos)
        << run.Stdout << run.Stderr;
    EXPECT_NE(run.Stderr.find(row.Fifo + cause), std::string::npos) << run.Stderr;
    EXPECT_EQ(Messages(), 0u);
    EXPECT_TRUE(ListDir(dir / "spool/in").empty());
    fs::remove(row.Fifo);
    if (PathExists(saved)) fs::rename(saved, row.Fifo);
    if (row.Fifo != log) {
      EXPECT_EQ(ReadFileBytes(log), kept);
    }
    NothingWrittenOutside();
    for (const char* made : {"fd/LASTCALL.FD", "fd/INBOUND.HIS", "log/tarnwell.log"})
      fs::remove(dir / made);
  }
  // With the FIFOs gone, an honest receiver's fax is posted.
  fs::remove(log);
  EXPECT_EQ(FaxIn(kRoot, call).ExitCode, 0);
  EXPECT_EQ(Tarnwell(kService).ExitCode, 0);
  EXPECT_EQ(Messages(), 1u);
}

// A run that waits (for the hold of the log, for the mailer's lock, for the log's lock
// to append) ends at SIGINT or SIGTERM as a keyboard break ends it: tarnwell with "^C"
// and exit code 255, the faxes not yet posted kept in the log; tarnwell-faxin with its
// fax refused and removed.
TEST_F(SpoolGroup, SigintAndSigtermEndARunThatWaits) {
  if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  const std::vector<std::string> call = Mgetty();
  const std::string faxes = testing::FaxLog({"FAX0001.FAX"});
  // The attacker holds the log as a run does, for ever.
  PlantLog(faxes, kRoot, 0664);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = AsAttacker([&] {
    ::close(release[1]);
    const int fd = ::open(log.c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "L", 1) != 1) ::_exit(90);
    char byte;
    if (::read(release[0], &byte, 1) < 0) ::_exit(91);
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  RunResult run = Tarnwell(kService, SIGINT, 300);
  EXPECT_EQ(run.ExitCode, 255) << run.Stdout << run.Stderr;
  EXPECT_TRUE(run.Stdout.ends_with("^C\n")) << run.Stdout;
  EXPECT_EQ(ReadFileBytes(log), faxes);
  EXPECT_EQ(Messages(), 0u);
  ::close(release[1]);
  EXPECT_EQ(Reap(holder), 0);

  // The mailer's last-call record, locked by another program: the page is posted, and
  // its fax stays in the log for the next run (the fax in hand may come twice).
  WriteFileBytes(dir / "fd/LASTCALL.FD", std::string(224, '\0'));
  ASSERT_EQ(::chown((dir / "fd/LASTCALL.FD").c_str(), kService, kService), 0);
  {
    testing::LockHolder mailer(dir / "fd/LASTCALL.FD", 0, 224, -1, true);
    ASSERT_TRUE(mailer.Locked());
    run = Tarnwell(kService, SIGTERM, 300);
    EXPECT_EQ(run.ExitCode, 255) << run.Stdout << run.Stderr;
    EXPECT_TRUE(run.Stdout.ends_with("^C\n")) << run.Stdout;
    EXPECT_EQ(ReadFileBytes(log), faxes);
  }

  // A receiver waiting for the log's lock: its fax is not entered, and nothing of it
  // stays.
  {
    testing::LockHolder pass(log, 0, 0, -1, true);
    ASSERT_TRUE(pass.Locked());
    run = Run(kRoot, BuiltFaxIn(), WithConfig(call), SIGTERM, 300);
    EXPECT_EQ(run.ExitCode, 1) << run.Stdout << run.Stderr;
    EXPECT_NE(run.Stderr.find("cannot append to the receive log"), std::string::npos) << run.Stderr;
    EXPECT_TRUE(ListDir(dir / "spool/in").empty());
    EXPECT_EQ(ReadFileBytes(log), faxes);
  }
  NothingWrittenOutside();
}

// A hard link to root's file at each path the programs write: never written, emptied or
// taken over; the run or the receiver refuses it and says why, or (a log's name, the
// replacement's name) lets the name go and leaves the file.
TEST_F(SpoolGroup, AHardLinkAtAWrittenPathIsNeverWrittenThrough) {
  if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  const std::vector<std::string> call = Mgetty();
  const std::string faxes = testing::FaxLog({"FAX0001.FAX"});
  const std::string cause = ": has more than one hard link\n";
  ServiceFoldersOwnedBy(kRoot);
  struct Row {
    const char* What;
    std::string Link;
    bool FaxIn;  // as root; else tarnwell, as root too, the folders it writes root's
    int ExitCode;
    std::string Refusal;  // the line before the cause; "" where nothing is refused
  };
  const Row rows[] = {
      {"the receive log, appended to", log, true, 1, "cannot append to the receive log"},
      {"the receive log, read and let go", log, false, 0, ""},
      {"the last-call file", dir / "fd/LASTCALL.FD", false, 1,
       "ERROR: cannot open: " + (dir / "fd/LASTCALL.FD")},
      {"the inbound history", dir / "fd/INBOUND.HIS", false, 1,
       "ERROR: cannot open: " + (dir / "fd/INBOUND.HIS")},
      {"the activity log", dir / "log/tarnwell.log", false, 5, "Runtime error 5"},
      {"the replacement of the log", log + ".new", false, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    fs::remove(log);
    if (row.Link != log) {
      // A byte 26 before a last line: the run rewrites the log.
      PlantLog(faxes + "\x1A" + "tail\r\n", kRoot, 0664);
    }
    ASSERT_EQ(::link(victim.c_str(), row.Link.c_str()), 0);
    const RunResult run = row.FaxIn ? FaxIn(kRoot, call) : Tarnwell(kRoot);
    EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Stdout << run.Stderr;
    if (!row.Refusal.empty()) {
      EXPECT_NE((run.Stdout + run.Stderr).find(row.Refusal), std::string::npos)
          << run.Stdout << run.Stderr;
      EXPECT_NE(run.Stderr.find(row.Link + cause), std::string::npos) << run.Stderr;
      EXPECT_EQ(Messages(), 0u);
    } else {
      EXPECT_EQ(run.Stderr.find("tarnwell: "), std::string::npos) << run.Stderr;
      EXPECT_FALSE(PathExists(row.Link) && StatOf(row.Link).st_ino == StatOf(victim).st_ino);
    }
    EXPECT_TRUE(ListDir(dir / "spool/in").empty());
    if (PathExists(row.Link) && StatOf(row.Link).st_ino == StatOf(victim).st_ino)
      fs::remove(row.Link);
    EXPECT_EQ(StatOf(victim).st_nlink, 1u);
    NothingWrittenOutside();
    for (const std::string& name : ListDir(dir / "netmail")) fs::remove(dir / "netmail/" + name);
    for (const char* made : {"fd/LASTCALL.FD", "fd/INBOUND.HIS", "log/tarnwell.log"})
      fs::remove(dir / made);
  }
  // With the links gone, an honest receiver's fax is posted.
  fs::remove(log);
  EXPECT_EQ(FaxIn(kRoot, call).ExitCode, 0);
  EXPECT_EQ(Tarnwell(kRoot).ExitCode, 0);
  EXPECT_EQ(Messages(), 1u);
}

}  // namespace
}  // namespace tarnwell
