// What the seam itself owns: which platform is in use, the last failure noted, and the
// exit with its hook.
#include "platform/platform.h"

#include <cstdlib>
#include <utility>

#include "platform/linux_platform.h"

namespace tarnwell::platform {
namespace {

Platform* gInstalled = nullptr;
ExitHook gExitHook = nullptr;
Failure gFailure;
bool gFailureNoted = false;

}  // namespace

Platform& Current() { return gInstalled != nullptr ? *gInstalled : LinuxHost(); }

Platform* Install(Platform* platform) {
  Platform* previous = gInstalled;
  gInstalled = platform;
  return previous;
}

void NoteFailure(Failure failure) {
  gFailure = std::move(failure);
  gFailureNoted = true;
}

void ForgetFailure() { gFailureNoted = false; }

bool TakeFailure(Failure& failure) {
  if (!gFailureNoted) return false;
  failure = std::move(gFailure);
  gFailureNoted = false;
  return true;
}

std::string FailureText(const Failure& failure) {
  std::string text = failure.Operation;
  if (!failure.Path.empty()) text += ": " + failure.Path;
  return text + ": " + failure.Cause;
}

void SetExitHook(ExitHook hook) { gExitHook = hook; }

void Exit(int code) {
  if (ExitHook hook = gExitHook) {
    gExitHook = nullptr;
    code = hook(code);
  }
  Current().ExitProcess(code);
  std::abort();  // unreachable: ExitProcess never returns
}

}  // namespace tarnwell::platform
