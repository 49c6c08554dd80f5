// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform: the console, the break signals and the exit; the clock and the
// environment; the drive letters of paths. The other operations are made by concern in
// the files that linux_host.h names.
#include "platform/linux_platform.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/doserror.h"
#include "platform/hostcalls.h"
#include "platform/hostpath.h"
#include "platform/identity.h"
#include "platform/lettercase.h"
#include "platform/linux_host.h"

namespace tarnwell::platform {
namespace {

// The console streams as failures name them.
const std::string kStandardOutput = "standard output";
const std::string kStandardError = "standard error";

bool RealEnv(std::string_view name, std::string& value) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return false;
  value = v;
  return true;
}

std::string SgrFor(std::uint8_t attr) {
  if ((attr & 0x0F) == kColourNormal) return "\x1b[0m";
  // DOS colour order (blue before red) to the ANSI order; bit 3 is the bright half.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = kAnsi[attr & 0x07] + ((attr & 0x08) != 0 ? 90 : 30);
  return "\x1b[" + std::to_string(fg) + "m";
}

}  // namespace

// ==== The console, the break signals and the exit ====================================
// SIGINT and SIGTERM are a break: noted, and every wait under way ended (hostcalls.h);
// the console notices the break at its next line. A pipe that closed fails its write
// (EPIPE) instead of killing the process, and so does a file that grew past the size
// limit (EFBIG, a full disk), so that a run ends by its own rules, never in the middle
// of a file.

LinuxPlatform::LinuxPlatform() {
  CatchBreaks();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  const char* noColor = std::getenv("NO_COLOR");
  colour_ = ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
}

Status LinuxPlatform::ConsoleWriteLine(std::string_view cp437) {
  std::string line = Cp437ToUtf8(cp437);
  line += '\n';
  return WriteAll(STDOUT_FILENO, line.data(), line.size(), kStandardOutput);
}

Status LinuxPlatform::ConsoleSetAttribute(std::uint8_t attr) {
  if (!colour_) return dos::kOk;
  std::string sgr = SgrFor(attr);
  return WriteAll(STDOUT_FILENO, sgr.data(), sgr.size(), kStandardOutput);
}

bool LinuxPlatform::BreakPending() { return BreakArrived(); }

void LinuxPlatform::ErrorWriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  static_cast<void>(WriteAll(STDERR_FILENO, line.data(), line.size(), kStandardError));
}

void LinuxPlatform::ExitProcess(int code) {
  if (colour_) static_cast<void>(ConsoleSetAttribute(kColourNormal));
  std::exit(code);
}

// ==== The clock and the environment ===================================================

LocalDateTime LinuxPlatform::Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return LocalDateTimeAt(ts.tv_sec, static_cast<std::uint16_t>(ts.tv_nsec / 10000000));
}

// The PC timer ran at 1193180/65536 ticks a second from midnight.
std::uint32_t LinuxPlatform::TickCount() {
  LocalDateTime now = Now();
  std::uint64_t hundredths =
      ((now.Hour * 60ULL + now.Minute) * 60ULL + now.Second) * 100ULL + now.Hundredths;
  return static_cast<std::uint32_t>(hundredths * 1193180ULL / (65536ULL * 100ULL));
}

void LinuxPlatform::SleepMilliseconds(std::uint32_t ms) {
  const bool breakBefore = BreakArrived();
  timespec want{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (Sys().NanoSleep(&want, &want) != 0 && errno == EINTR && RetryAfterSignal(breakBefore)) {
  }
}

bool LinuxPlatform::GetEnvironment(std::string_view name, std::string& value) {
  return RealEnv(name, value);
}

Status LinuxPlatform::RunAsOwnerOf(std::string_view directory, std::string& user) {
  return RunAsFolderOwner(directory, user);
}

std::string LinuxPlatform::ProgramPath() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// ==== Drive letters ===================================================================

Platform& LinuxHost() {
  static LinuxPlatform host;
  return host;
}

Status HostPathAsWritten(std::string_view path, std::string& hostPath) {
  const std::uint16_t code = MapDosPath(path, RealEnv, hostPath);
  if (code == dos::kOk) return dos::kOk;
  // Only a drive letter without a folder fails.
  std::string drive(1, static_cast<char>(path[0] & ~0x20));
  return Status::Failure(code, "find drive", path,
                         drive + ": has no folder (TARNWELL_DRIVE_" + drive + " is not set)");
}

Status ResolveHostPath(std::string_view path, std::string& hostPath) {
  std::string mapped;
  if (Status status = HostPathAsWritten(path, mapped); !status.Ok()) return status;
  hostPath = ResolveCase(mapped);
  return dos::kOk;
}

}  // namespace tarnwell::platform
