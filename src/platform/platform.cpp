// SPDX-License-Identifier: GPL-2.0-or-later
// What the seam itself owns: which platform is in use, and the exit with its hook.
#include "platform/platform.h"

#include <cstdlib>

#include "platform/linux_platform.h"

namespace tarnwell::platform {
namespace {

Platform* gInstalled = nullptr;
ExitHook gExitHook = nullptr;

}  // namespace

Platform& Current() { return gInstalled != nullptr ? *gInstalled : LinuxHost(); }

Platform* Install(Platform* platform) {
  Platform* previous = gInstalled;
  gInstalled = platform;
  return previous;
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
