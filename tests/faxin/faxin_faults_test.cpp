// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-faxin run in-process with a failure injected at each step that writes: the
// placed fax file, its flush and its folder's, the log's creation, append, flush and
// folder. Every one of them leaves neither the file nor a log behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fax_files.h"
#include "faxin.h"
#include "platform/doserror.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::ListDir;
using testing::Op;
using testing::PathExists;
using testing::ScratchDir;
using testing::TestPlatform;

TEST(FaxInFaults, AFailedStepLeavesNothingBehind) {
  if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  struct Case {
    Op Operation;
    int Nth;  // counted from the start of the run
    const char* Step;
  };
  const Case cases[] = {
      {Op::CreateNew, 1, "creating the fax file"},
      {Op::Write, 1, "writing the fax file"},
      {Op::Sync, 1, "flushing the fax file"},
      {Op::SyncDirectory, 1, "flushing the inbound folder"},
      {Op::CreateNew, 2, "creating the log"},
      {Op::Lock, 1, "locking the log"},
      {Op::Write, 2, "appending to the log"},
      {Op::Sync, 2, "flushing the log"},
      {Op::SyncDirectory, 2, "flushing the log's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Step);
    ScratchDir dir;
    std::filesystem::create_directories(dir / "in");
    testing::WriteFileBytes(dir / "TARNWELL.CFG", "FAXIN_LOG " + (dir / "FAXIN.LOG") +
                                                      "\r\nFAX_INBOUND " + (dir / "in") + "\r\n");
    const std::string fax = testing::TiffFax(dir, "fax.tif", {});

    TestPlatform host;
    host.FailAt(c.Operation, c.Nth, dos::kDiskFull);
    EXPECT_EQ(faxin::RunFaxIn({"tarnwell-faxin", "-c", dir / "TARNWELL.CFG", fax}), 1);
    EXPECT_GE(host.Calls(c.Operation), c.Nth);  // the step was reached
    EXPECT_TRUE(ListDir(dir / "in").empty());
    EXPECT_FALSE(PathExists(dir / "FAXIN.LOG"));
  }
}

}  // namespace
}  // namespace tarnwell
