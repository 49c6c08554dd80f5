// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/doserror.h"
#include "platform/folderopen.h"
#include "platform/hostcalls.h"
#include "platform/lettercase.h"
#include "platform/linux_platform.h"
#include "platform/syscalls.h"

namespace tarnwell::platform {

Status FileModifiedTime(std::string_view path, LocalDateTime& when) {
  std::string host;
  if (Status status = HostPathAsWritten(path, host); !status.Ok()) return status;
  // Found by the folder rule, as the file itself was read.
  struct stat info {};
  const int err = AsWrittenFirst(host, [&](const std::string& p) {
    int fd = -1;
    if (const int refused = OpenToRead(p, O_PATH | O_CLOEXEC, fd)) return refused;
    const int failed = Sys().FStat(fd, &info) == 0 ? 0 : errno;
    Sys().Close(fd);
    return failed;
  });
  if (err != 0) return Failed("stat", err, host);
  when = LocalDateTimeAt(info.st_mtime, 0);
  return dos::kOk;
}

namespace {

// The folders PATH names, for a program looked up on it: only absolute ones. An empty
// element (a leading, trailing or doubled colon, or an empty PATH) and a relative one
// name folders by the current directory, which is never searched. Without PATH, the
// system's standard folders.
std::vector<std::string> AbsoluteSearchFolders() {
  std::string path;
  if (!Current().GetEnvironment("PATH", path)) path = "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> folders;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::string folder =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return folders;
}

bool Executable(const std::string& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

Status ExecProgram(std::string_view name, const std::vector<std::string>& args) {
  const std::string program(name);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // A path is run as it is, and only when absolute: a relative one would depend on the
  // current directory.
  if (program.find('/') != std::string::npos) {
    if (program.front() != '/')
      return Status::Failure(dos::kPathNotFound, "run", program, "not an absolute path");
    ::execv(program.c_str(), argv.data());
    return Failed("run", errno, program);
  }
  std::vector<std::string> candidates;
  const std::string self = Current().ProgramPath();
  if (const std::size_t slash = self.rfind('/');
      slash != std::string::npos && self.front() == '/') {
    candidates.push_back(self.substr(0, slash + 1) + program);
  }
  for (const std::string& folder : AbsoluteSearchFolders()) {
    candidates.push_back(folder + (folder.back() == '/' ? "" : "/") + program);
  }
  int err = ENOENT;
  std::string tried = program + " (beside this program and on PATH)";
  for (const std::string& candidate : candidates) {
    if (!Executable(candidate)) continue;
    ::execv(candidate.c_str(), argv.data());
    err = errno;
    tried = candidate;
  }
  // Not a path: the name was looked for beside this program and in PATH's absolute folders.
  return Status::Failure(err == ENOENT ? dos::kFileNotFound : DosErrorFromErrno(err), "run", tried,
                         std::strerror(err));
}

}  // namespace tarnwell::platform
