#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/doserror.h"
#include "platform/linux_platform.h"

namespace tarnwell::platform {
namespace {

std::uint16_t FromStatErrno(int err) {
  switch (err) {
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR: return dos::kPathNotFound;
    default: return dos::kAccessDenied;
  }
}

}  // namespace

std::uint16_t FileModifiedTime(std::string_view path, LocalDateTime& when) {
  std::string host;
  if (std::uint16_t code = ResolveHostPath(path, host); code != dos::kOk) return code;
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) return FromStatErrno(errno);
  tm local{};
  const time_t secs = info.st_mtime;
  ::localtime_r(&secs, &local);
  when.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
  when.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
  when.Day = static_cast<std::uint16_t>(local.tm_mday);
  when.DayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  when.Hour = static_cast<std::uint16_t>(local.tm_hour);
  when.Minute = static_cast<std::uint16_t>(local.tm_min);
  when.Second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  when.Hundredths = 0;
  return dos::kOk;
}

std::uint16_t ExecProgram(std::string_view name, const std::vector<std::string>& args) {
  const std::string program(name);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const std::string self = Current().ProgramPath();
  const std::size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = self.substr(0, slash + 1) + program;
    if (::access(beside.c_str(), X_OK) == 0) {
      ::execv(beside.c_str(), argv.data());
      return FromStatErrno(errno);
    }
  }
  // A name without a slash is looked for on PATH only, never in the current directory.
  if (program.find('/') == std::string::npos) {
    ::execvp(program.c_str(), argv.data());
    return FromStatErrno(errno);
  }
  return dos::kFileNotFound;
}

}  // namespace tarnwell::platform
