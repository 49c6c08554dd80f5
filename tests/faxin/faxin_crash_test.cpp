// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-faxin's placement through the crash model (testlib/crash_platform.h): two
// faxes entered, one after the other, into a log that holds one already, and the power
// cut at every flush and after the end. Whatever the disk then holds, each line of the
// log names a fax file that is there whole, and tarnwell run next posts each of them,
// its page naming that file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "faults/faults_helpers.h"
#include "fax_files.h"
#include "faxin.h"
#include "testlib/crash_platform.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::CrashPlatform;
using testing::DiskImage;
using testing::ReadFileBytes;
using testing::ScratchDir;

std::string FastBase() {
  return fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
}

struct Spool {
  ScratchDir Dir{FastBase()};
  std::string In = Dir / "in", Netmail = Dir / "netmail", Log = Dir / "FAXIN.LOG";
  std::string Config = Dir / "TARNWELL.CFG";
  std::string Fax;

  Spool() {
    fs::create_directories(In);
    fs::create_directories(Netmail);
    testing::WriteFileBytes(Config, "NETMAIL_PATH " + Netmail + "\r\nFAXIN_LOG " + Log +
                                        "\r\nFAX_INBOUND " + In + "/\r\nADDRESS 2:250/100\r\n");
    testing::WriteFileBytes(Log, testing::FaxLog({"EARLIER.FAX"}));
    Fax = testing::TiffFax(Dir, "received.tif", {});
  }
  std::vector<std::string> Folders() const { return {Dir.Path(), In, Netmail}; }
  void EnterTwo() const {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(faxin::RunFaxIn({"tarnwell-faxin", "-c", Config, Fax}), 0);
    }
  }
};

TEST(FaxInCrash, EveryLineNamesAWholeFaxFileAndIsPosted) {
  if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  std::vector<int> cuts;
  std::string placed;  // the bytes of a placed fax
  {
    Spool spool;
    CrashPlatform dry(spool.Folders(), 0);
    spool.EnterTwo();
    const auto& made = dry.ChangesMade();
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (made[i].Operation == testing::Op::Sync ||
          made[i].Operation == testing::Op::SyncDirectory) {
        cuts.push_back(static_cast<int>(i) + 1);
      }
    }
    cuts.push_back(dry.Changes() + 1);
    placed = ReadFileBytes(spool.In + "/FAX00001.TIF");
    ASSERT_FALSE(placed.empty());
  }
  int images = 0, entered = 0, orphans = 0;
  for (const int cut : cuts) {
    Spool spool;
    std::vector<DiskImage> taken;
    {
      CrashPlatform crash(spool.Folders(), cut);
      spool.EnterTwo();
      crash.CutNow();
      taken = crash.Images();
    }
    for (const DiskImage& image : taken) {
      SCOPED_TRACE(image.How);
      testing::RestoreImage(image);
      ++images;
      const std::vector<std::string> logged = testing::LoggedFaxes(ReadFileBytes(spool.Log));
      std::set<std::string> inLog(logged.begin(), logged.end());
      EXPECT_EQ(inLog.size(), logged.size()) << "a fax entered twice";
      for (const std::string& name : logged) {
        if (name == "EARLIER.FAX") continue;
        ++entered;
        const std::string bytes = ReadFileBytes(spool.In + "/" + name);
        EXPECT_TRUE(bytes == placed) << name << " is not whole: " << bytes.size() << " bytes";
      }
      for (const std::string& file : testing::ListDir(spool.In))
        orphans += inLog.count(file) == 0 ? 1 : 0;
      testing::RunOptions options;
      options.WorkingDir = spool.Dir.Path();
      const testing::RunResult run = testing::RunBinary({"-C" + spool.Config}, options);
      ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
      std::multiset<std::string> posted;
      for (const std::string& path : testing::MessageFiles(spool.Netmail)) {
        const std::string subject = testing::ReadStoredMessage(path).Subject;
        posted.insert(subject.substr(subject.find_last_of('/') + 1));
      }
      EXPECT_EQ(posted, std::multiset<std::string>(logged.begin(), logged.end()));
    }
  }
  EXPECT_EQ(images > 0, true);
  std::printf(
      "power cuts, tarnwell-faxin: %zu cut points (each flush and the end), %d disk images; "
      "faxes in the log %d, each file whole; placed files no line names %d\n",
      cuts.size(), images, entered, orphans);
}

}  // namespace
}  // namespace tarnwell
