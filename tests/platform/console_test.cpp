// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doserror.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::Op;
using testing::ProcessExit;
using testing::TestPlatform;

int ExitCodeOf(void (*action)()) {
  try {
    action();
  } catch (const ProcessExit& exit) {
    return exit.Code;
  }
  return -1;
}

TEST(Console, KeyboardBreakEndsTheRunAtTheNextConsoleOperation) {
  for (void (*action)() : {+[] { ConsoleLine("\xFE Erasing: FAX.LOG"); }, +[] { SetColour(12); }}) {
    TestPlatform tp;
    ConsoleLine("before");
    tp.Break = true;
    EXPECT_EQ(ExitCodeOf(action), kExitBreak);
    EXPECT_EQ(tp.ConsoleLines, (std::vector<std::string>{"before", "^C"}));
  }
}

TEST(Console, FailedConsoleWriteIsARuntimeError) {
  TestPlatform tp;
  tp.FailAt(Op::ConsoleWrite, 1, dos::kDiskFull);
  EXPECT_EQ(ExitCodeOf(+[] { ConsoleLine("x"); }), dos::kDiskFull);
  EXPECT_EQ(tp.ErrorLines, (std::vector<std::string>{"Runtime error 101"}));
  EXPECT_TRUE(tp.ConsoleLines.empty());
}

}  // namespace
}  // namespace tarnwell
