// SPDX-License-Identifier: GPL-2.0-or-later
// MSGID serials on the built program, with the clock frozen so that every message
// reads the same moment: no two messages get the same serial, in one run, in runs one
// after the other, or in runs at the same moment on one netmail folder; a folder where
// the reservations cannot be kept still gives each message of a run its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_helpers.h"
#include "msgarea/msgidserial.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// The serial of each message in the folder, in number order.
std::vector<std::string> Serials(const std::string& netmail) {
  std::vector<std::string> serials;
  for (const std::string& path : MessageFiles(netmail)) {
    const std::string message = ReadFileBytes(path);
    const std::size_t at = message.find("\x01MSGID: 2:5020/1042 ");
    serials.push_back(at == std::string::npos ? "(none)" : message.substr(at + 20, 8));
  }
  return serials;
}

TEST(MsgId, NoTwoMessagesShareASerial) {
  if (std::string(FAKETIME_PROGRAM).empty()) GTEST_SKIP() << "faketime is not installed";
  E2eDir e2e;
  fs::create_directory(e2e.InWork("netmail"));
  const int kInstances = 4;
  for (int i = 0; i < kInstances; ++i) {
    const std::string n = std::to_string(i);
    e2e.Write(n + ".cfg", Config("netmail", n + ".log"));
    e2e.Write(n + ".log", FaxLog(FaxNames("F" + n + "_", 5)));
  }
  // One run of five, then the others all at once, in the same frozen second.
  ASSERT_EQ(e2e.RunAtFixedTime({"/C0.cfg"}).ExitCode, 0);
  std::vector<std::thread> runs;
  std::vector<int> codes(kInstances, -1);
  for (int i = 1; i < kInstances; ++i) {
    runs.emplace_back(
        [&, i] { codes[i] = e2e.RunAtFixedTime({"/C" + std::to_string(i) + ".cfg"}).ExitCode; });
  }
  for (std::thread& run : runs) run.join();
  for (int i = 1; i < kInstances; ++i) EXPECT_EQ(codes[i], 0) << i;

  const std::vector<std::string> serials = Serials(e2e.InWork("netmail"));
  ASSERT_EQ(serials.size(), 5u * kInstances);
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), serials.size());
  // The first run's five follow each other from the moment's own number.
  const std::vector<std::string> first(serials.begin(), serials.begin() + 5);
  EXPECT_EQ(first,
            (std::vector<std::string>{"1e6f5def", "1e6f5df0", "1e6f5df1", "1e6f5df2", "1e6f5df3"}));
  // What the file keeps: the last serial reserved, a block at a time.
  const std::string kept =
      ReadFileBytes(e2e.InWork(std::string("netmail/") + std::string(kMsgIdSerialFile)));
  EXPECT_EQ(kept.size(), 9u);
  EXPECT_GE(kept.substr(0, 8), *std::max_element(serials.begin(), serials.end()));
}

TEST(MsgId, AFolderThatKeepsNoReservationsStillGivesEachMessageItsOwn) {
  if (std::string(FAKETIME_PROGRAM).empty()) GTEST_SKIP() << "faketime is not installed";
  E2eDir e2e;
  fs::create_directories(
      e2e.InWork("netmail/" + std::string(kMsgIdSerialFile)));  // a folder in the way
  e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log"));
  e2e.Write("fax.log", FaxLog(FaxNames("FAX", 3)));
  const RunResult r = e2e.RunAtFixedTime({});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(r.Stderr, "");
  EXPECT_EQ(Serials(e2e.InWork("netmail")),
            (std::vector<std::string>{"1e6f5def", "1e6f5df0", "1e6f5df1"}));
}

}  // namespace
}  // namespace tarnwell::testing
