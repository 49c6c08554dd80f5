// The Debian package made by cpack from this build: its name, its declared library
// dependencies and its files; then the programs extracted from it take a fax made on
// the spot from tarnwell-faxin to a cover page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScratchDir;

bool Shell(const std::string& command, const std::string& output) {
  return std::system(("(" + command + ") >'" + output + "' 2>&1").c_str()) == 0;
}

TEST(Package, BuildsListsAndItsProgramsRun) {
  if (!Shell("command -v cpack dpkg-deb dpkg-shlibdeps pbmtext pnmtotiff", "/dev/null")) {
    GTEST_SKIP() << "cpack, dpkg-dev or netpbm missing";
  }
  ScratchDir dir;
  const std::string build = fs::path(TARNWELL_BINARY).parent_path().string();
  ASSERT_TRUE(Shell("cd '" + dir.Path() + "' && cpack -G DEB --config '" + build + "/CPackConfig.cmake'",
                  dir / "cpack.out"))
      << ReadFileBytes(dir / "cpack.out");
  ASSERT_TRUE(Shell("dpkg --print-architecture", dir / "arch"));
  std::string arch = ReadFileBytes(dir / "arch");
  arch.erase(arch.find_last_not_of("\n") + 1);
  const std::string deb = dir / ("tarnwell_1.00_" + arch + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << ReadFileBytes(dir / "cpack.out");

  ASSERT_TRUE(Shell("dpkg-deb -f '" + deb + "' Package Version Depends", dir / "fields"));
  const std::string fields = ReadFileBytes(dir / "fields");
  EXPECT_NE(fields.find("Package: tarnwell\n"), std::string::npos) << fields;
  for (const char* library : {"libc6", "libstdc++6", "libtiff6"}) {
    EXPECT_NE(fields.find(library), std::string::npos) << library << " in " << fields;
  }
  ASSERT_TRUE(Shell("dpkg-deb -c '" + deb + "'", dir / "contents"));
  const std::string contents = ReadFileBytes(dir / "contents");
  for (const char* file : {"./usr/bin/tarnwell\n", "./usr/bin/tarnwell-dump\n", "./usr/bin/tarnwell-faxin\n",
                           "./usr/share/man/man1/tarnwell-faxin.1\n", "./usr/share/doc/tarnwell/examples/TARNWELL.CFG\n",
                           "./usr/lib/systemd/system/tarnwell.path\n", "./usr/lib/systemd/system/tarnwell.service\n"}) {
    EXPECT_NE(contents.find(file), std::string::npos) << file;
  }

  // The extracted programs: a one-page fax made with netpbm, entered, then posted.
  const std::string root = dir / "root";
  ASSERT_TRUE(Shell("dpkg-deb -x '" + deb + "' '" + root + "'", dir / "extract.out"));
  const std::string work = dir / "work";
  fs::create_directories(work + "/in");
  fs::create_directories(work + "/netmail");
  testing::WriteFileBytes(work + "/TARNWELL.CFG", "FAXIN_LOG FAXIN.LOG\r\nFAX_INBOUND in\r\nNETMAIL_PATH netmail\r\n");
  ASSERT_TRUE(Shell("pbmtext 'packaged' | pnmpad -width 1728 -height 200 | pnmtotiff -g3 > '" + work + "/fax.tif'",
                  dir / "make.out"))
      << ReadFileBytes(dir / "make.out");
  testing::RunOptions options;
  options.WorkingDir = work;
  options.Binary = root + "/usr/bin/tarnwell-faxin";
  const testing::RunResult in = testing::RunBinary({"--from", "PACKAGE", "--run", "fax.tif"}, options);
  EXPECT_EQ(in.ExitCode, 0) << in.Stderr;
  EXPECT_NE(in.Stdout.find("Erasing: FAXIN.LOG"), std::string::npos) << in.Stdout;
  const std::vector<std::string> messages = testing::MessageFiles(work + "/netmail");
  ASSERT_EQ(messages.size(), 1u);
  options.Binary = root + "/usr/bin/tarnwell-dump";
  const testing::RunResult dump = testing::RunBinary({messages[0]}, options);
  EXPECT_EQ(dump.ExitCode, 0) << dump.Stderr;
  EXPECT_NE(dump.Stdout.find("in/FAX00001.TIF"), std::string::npos) << dump.Stdout;
}

}  // namespace
}  // namespace tarnwell
