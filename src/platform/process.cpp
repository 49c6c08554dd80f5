#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/doserror.h"
#include "platform/hostcalls.h"
#include "platform/lettercase.h"
#include "platform/linux_platform.h"

namespace tarnwell::platform {

std::uint16_t FileModifiedTime(std::string_view path, LocalDateTime& when) {
  std::string host;
  if (std::uint16_t code = HostPathAsWritten(path, host); code != dos::kOk) return code;
  struct stat info {};
  if (const int err = StatAsWrittenFirst(host, info); err != 0) return Failed("stat", err, host);
  when = LocalDateTimeAt(info.st_mtime, 0);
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
      return Failed("run", errno, beside);
    }
  }
  // A name without a slash is looked for on PATH only, never in the current directory.
  if (program.find('/') == std::string::npos) {
    ::execvp(program.c_str(), argv.data());
    const int err = errno;
    // Not a path: the name was looked for on PATH.
    NoteFailure({"run", program + " (on PATH)", std::strerror(err)});
    return DosErrorFromErrno(err);
  }
  return dos::kFileNotFound;
}

}  // namespace tarnwell::platform
