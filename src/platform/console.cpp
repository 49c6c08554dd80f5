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

}  // namespace

void ConsoleLine(std::string_view cp437) {
  platform::Platform& host = platform::Current();
  CheckBreak(host);
  if (std::uint16_t code = host.ConsoleWriteLine(cp437); code != 0) RuntimeError(code);
}

void SetColour(std::uint8_t attr) {
  platform::Platform& host = platform::Current();
  CheckBreak(host);
  if (std::uint16_t code = host.ConsoleSetAttribute(attr); code != 0) RuntimeError(code);
}

void ExplainFailure(std::string_view program) {
  platform::Failure failure;
  if (!platform::TakeFailure(failure)) return;
  platform::Current().ErrorWriteLine(std::string(program) + ": " + platform::FailureText(failure));
}

void RuntimeError(std::uint16_t code) {
  platform::Platform& host = platform::Current();
  host.ErrorWriteLine("Runtime error " + std::to_string(code));
  ExplainFailure();
  platform::Exit(code == 0 ? 1 : code);
}

}  // namespace tarnwell
