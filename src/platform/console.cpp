// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <string>

#include "platform/platform.h"

namespace tarnwell {
namespace {

void CheckBreak(platform::Platform& host) {
  if (!host.BreakPending()) return;
  static_cast<void>(host.ConsoleWriteLine("^C"));
  platform::Exit(kExitBreak);
}

// A console write that failed: a break that interrupted it ends the run as a break.
[[noreturn]] void ConsoleFailed(platform::Platform& host, const platform::Status& failure) {
  CheckBreak(host);
  RuntimeError(failure);
}

}  // namespace

void ConsoleLine(std::string_view cp437) {
  platform::Platform& host = platform::Current();
  CheckBreak(host);
  if (platform::Status status = host.ConsoleWriteLine(cp437); !status.Ok())
    ConsoleFailed(host, status);
}

void SetColour(std::uint8_t attr) {
  platform::Platform& host = platform::Current();
  CheckBreak(host);
  if (platform::Status status = host.ConsoleSetAttribute(attr); !status.Ok())
    ConsoleFailed(host, status);
}

void ExplainFailure(const platform::Status& failure, std::string_view program) {
  if (!failure.HasCause()) return;
  platform::Current().ErrorWriteLine(std::string(program) + ": " + failure.Text());
}

void RuntimeError(const platform::Status& failure) {
  platform::Platform& host = platform::Current();
  host.ErrorWriteLine("Runtime error " + std::to_string(failure.Code()));
  ExplainFailure(failure);
  platform::Exit(failure.Code() == 0 ? 1 : failure.Code());
}

}  // namespace tarnwell
