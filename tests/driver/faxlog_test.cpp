// The pass over the receive log, driven in-process: its stops and whether it erases
// or keeps the log.
#include "driver/faxlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "activitylog/activitylog.h"
#include "run/settings.h"
#include "driver_helpers.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::FaxLine;
using testing::FaxLineFields;
using testing::kFaxHeader1;
using testing::kFaxHeader2;
using testing::Op;
using testing::PathExists;
using testing::ProcessExit;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

struct FaxLogSetup {
  ScratchDir dir;
  std::string log = dir / "FAXIN.LOG";

  explicit FaxLogSetup(const std::string& text) {
    ApplyDefaults();
    std::filesystem::create_directory(dir / "netmail");
    TheSettings.FaxInLog = log;
    TheSettings.NetmailPath = dir / "netmail/";
    TheSettings.FaxInbound = "/var/spool/fax/";
    WriteFileBytes(log, text);
  }
};

std::string OneFinishedFax() {
  return kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n" + FaxLine(FaxLineFields{}) + "\r\n";
}

int RunPass() {
  try {
    ProcessFaxLog();
  } catch (const ProcessExit& exit) {
    return exit.Code;
  }
  return -1;  // returned normally
}

TEST(ProcessFaxLog, UnreadableHeaderStopsWithExitCode0) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  host.FailAt(Op::Read, 1, 30);
  EXPECT_EQ(RunPass(), 0);
  const std::vector<std::string> expected = {
      "\xFE Processing Log File: " + setup.log,
      "<c12>",
      "\xFE" "ERROR: Could not read: " + setup.log,
      "<c7>",
      "\xFE TARNWELL v1.00 down.",
  };
  EXPECT_EQ(host.Events, expected);
  EXPECT_TRUE(PathExists(setup.log));
}

TEST(ProcessFaxLog, UnreadableFaxLineIsARuntimeError) {
  TestPlatform host;
  std::string text = kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n";
  FaxLineFields unfinished;
  unfinished.Status = "FAILED";
  while (text.size() < 6000) text += FaxLine(unfinished) + "\r\n";
  FaxLogSetup setup(text);
  host.FailAt(Op::Read, 2, 30);
  EXPECT_EQ(RunPass(), 30);
  EXPECT_EQ(host.ErrorLines, std::vector<std::string>{"Runtime error 30"});
  EXPECT_TRUE(PathExists(setup.log));
}

TEST(ProcessFaxLog, FlushesTheNetmailFolderBeforeErasing) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  std::vector<Op> order;
  host.BeforeCall = [&](Op op) -> std::uint16_t {
    if (op == Op::SyncDirectory || op == Op::Delete) order.push_back(op);
    return 0;
  };
  EXPECT_EQ(RunPass(), -1);
  EXPECT_FALSE(PathExists(setup.log));
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.back(), Op::Delete);
  EXPECT_EQ(order[order.size() - 2], Op::SyncDirectory);
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Erasing: " + setup.log);
}

// A flush that fails leaves the messages' safety in doubt, so the log stays for the
// next run; the run still ends as a normal one.
TEST(ProcessFaxLog, FailedFlushKeepsTheLog) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  host.FailAt(Op::SyncDirectory, 1, 29, true);
  EXPECT_EQ(RunPass(), -1);
  EXPECT_TRUE(PathExists(setup.log));
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Keeping: " + setup.log);
  for (const std::string& line : host.ConsoleLines) EXPECT_EQ(line.find("Erasing"), std::string::npos);
}

// A log without finished faxes wrote nothing that needs flushing.
TEST(ProcessFaxLog, LogWithoutFinishedFaxesIsErasedWithoutFlushing) {
  TestPlatform host;
  FaxLineFields failed;
  failed.Status = "FAILED";
  FaxLogSetup setup(kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n" + FaxLine(failed) + "\r\n");
  TheSettings.NetmailPath = setup.dir / "no such folder/";
  EXPECT_EQ(RunPass(), -1);
  EXPECT_EQ(host.Calls(Op::SyncDirectory), 0);
  EXPECT_FALSE(PathExists(setup.log));
}

// Needs the real cover pages: a message whose temporary file cannot be flushed is not
// written, and its fax must come round again.
TEST(ProcessFaxLog, FailedCoverPageKeepsTheLog) {
  TestPlatform host;
  FaxLogSetup setup(OneFinishedFax());
  host.FailAt(Op::Sync, 1, 29, true);
  EXPECT_EQ(RunPass(), -1);
  EXPECT_TRUE(PathExists(setup.log));
  EXPECT_EQ(testing::ListDir(setup.dir / "netmail"), std::vector<std::string>{});
  ASSERT_GE(host.ConsoleLines.size(), 2u);
  EXPECT_EQ(host.ConsoleLines[host.ConsoleLines.size() - 2], "\xFE ERROR: Could not write message");
  EXPECT_EQ(host.ConsoleLines.back(), "\xFE Keeping: " + setup.log);
}

}  // namespace
}  // namespace tarnwell
