// tarnwell-faxin and tarnwell in a spool that others can write, run as the hook's user:
// --run never starts a tarnwell found through the current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fax_files.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::PathExists;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string BuiltFaxIn() { return (fs::path(TARNWELL_BINARY).parent_path() / "tarnwell-faxin").string(); }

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
    WriteFileBytes(dir / "TARNWELL.CFG",
                   "FAXIN_LOG " + (dir / "spool/FAXIN.LOG") + "\r\nFAX_INBOUND " + (dir / "spool/in") + "\r\n");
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
    for (const std::string& arg : {std::string("--mgetty"), std::string("0"), std::string("ID"), std::string("1"), page}) {
      args.push_back(arg);
    }
    return RunBinary(args, run);
  }

  ScratchDir dir;
  std::string page;
};

TEST_F(RunStartsTarnwell, NeverFromTheCurrentFolderWhateverPathHolds) {
  // Every PATH that names the current folder, by an empty element or a relative one.
  for (const std::string path : {"", ":", "/nonexistent:", ":/nonexistent", "/nonexistent::/nonexistent", ".", "bin",
                                 "./bin:."}) {
    SCOPED_TRACE("PATH=" + path);
    const RunResult in = Hook({}, path);
    EXPECT_EQ(in.ExitCode, 1) << in.Stderr;
    EXPECT_NE(in.Stderr.find("tarnwell could not be started (DOS error 2)"), std::string::npos) << in.Stderr;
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
    EXPECT_NE(bad.Stderr.find("--tarnwell needs an absolute path"), std::string::npos) << bad.Stderr;
  }
  EXPECT_FALSE(PathExists(dir / "planted.txt"));
  EXPECT_EQ(testing::ListDir(dir / "spool/in").size(), 1u);
}

}  // namespace
}  // namespace tarnwell
