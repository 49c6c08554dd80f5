// SPDX-License-Identifier: GPL-2.0-or-later
// tarnwell-dump: shows TARNWELL's netmail messages and the mailer's history and
// last-call files in readable form. It only reads.
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "readers.h"
#include "run/settings.h"

namespace {

using Renderer = bool (*)(std::string_view, std::string&, std::string&);

constexpr int kExitOk = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kHelp =
    "Usage: tarnwell-dump [--msg | --history | --lastcall] FILE...\n"
    "Shows TARNWELL's files in readable form; it writes nothing.\n"
    "\n"
    "  --msg       the files are stored netmail messages (*.msg)\n"
    "  --history   the files are inbound history files (*.his)\n"
    "  --lastcall  the files are last-call files (*.fd)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Without an option the kind of each file is taken from its extension, in any\n"
    "letter case. Exit status: 0 done, 1 a file could not be read, 2 bad usage.\n";

enum class Kind { Unknown, Message, History, LastCall };

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

Kind KindOfName(std::string_view path) {
  if (EndsWithIgnoringCase(path, ".MSG")) return Kind::Message;
  if (EndsWithIgnoringCase(path, ".HIS")) return Kind::History;
  if (EndsWithIgnoringCase(path, ".FD")) return Kind::LastCall;
  return Kind::Unknown;
}

Renderer RendererOf(Kind kind) {
  switch (kind) {
    case Kind::Message: return tarnwell::dump::RenderMessage;
    case Kind::History: return tarnwell::dump::RenderHistory;
    case Kind::LastCall: return tarnwell::dump::RenderLastCall;
    case Kind::Unknown: break;
  }
  return nullptr;
}

int UsageError(const std::string& message) {
  std::cerr << "tarnwell-dump: " << message << "\nTry 'tarnwell-dump --help'.\n";
  return kExitUsage;
}

// The whole file, or false with the reason: the cause the platform gives. The file is
// opened as the programs open what they read: never through another user's link, and
// only when it is a regular file, so that a FIFO is refused at once.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
  tarnwell::platform::Platform& host = tarnwell::platform::Current();
  tarnwell::platform::FileHandle file = tarnwell::platform::kNoFile;
  tarnwell::platform::Status status = host.Open(path, tarnwell::platform::kOpenReadOnly, file);
  std::int64_t size = 0;
  if (status.Ok()) status = host.FileSize(file, size);
  std::uint32_t got = 0;
  if (status.Ok() && size > std::numeric_limits<std::uint32_t>::max())
    status = tarnwell::dos::kNotEnoughMemory;
  if (status.Ok()) {
    bytes.assign(static_cast<std::size_t>(size), '\0');
    status = host.Read(file, bytes.data(), static_cast<std::uint32_t>(size), got);
    bytes.resize(got);
  }
  if (file != tarnwell::platform::kNoFile) static_cast<void>(host.Close(file));
  if (status.Ok()) return true;
  problem = status.HasCause() ? std::string(status.Cause())
                              : "DOS error " + std::to_string(status.Code());
  return false;
}

// Shows each file with its renderer, a heading before each when there are several; a
// file that cannot be read or shown is named on the error stream and the rest go on.
int ShowFiles(const std::vector<std::string>& paths, const std::vector<Renderer>& renderers) {
  int exitCode = kExitOk;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string bytes;
    std::string out;
    std::string problem;
    if (!ReadWholeFile(paths[i], bytes, problem) || !renderers[i](bytes, out, problem)) {
      std::cout.flush();
      std::cerr << "tarnwell-dump: " << paths[i] << ": " << problem << "\n";
      exitCode = kExitUnreadable;
      continue;
    }
    if (paths.size() > 1) std::cout << (shown > 0 ? "\n" : "") << "==> " << paths[i] << " <==\n";
    ++shown;
    std::cout << out;
  }
  std::cout.flush();
  return std::cout ? exitCode : kExitUnreadable;
}

}  // namespace

int main(int argc, char** argv) {
  Kind forced = Kind::Unknown;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || !arg.starts_with('-') || arg == "-") {
      paths.emplace_back(arg);
      continue;
    }
    Kind option = Kind::Unknown;
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return kExitOk;
    } else if (arg == "--version") {
      for (const std::string& line : tarnwell::VersionLines("tarnwell-dump"))
        std::cout << line << "\n";
      return kExitOk;
    } else if (arg == "--") {
      optionsEnded = true;
      continue;
    } else if (arg == "--msg") {
      option = Kind::Message;
    } else if (arg == "--history") {
      option = Kind::History;
    } else if (arg == "--lastcall") {
      option = Kind::LastCall;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (forced != Kind::Unknown && forced != option) {
      return UsageError("give only one of --msg, --history and --lastcall");
    }
    forced = option;
  }
  if (paths.empty()) return UsageError("no file given");

  // Every file's kind is settled before anything is shown.
  std::vector<Renderer> renderers;
  for (const std::string& path : paths) {
    const Kind kind = forced != Kind::Unknown ? forced : KindOfName(path);
    if (kind == Kind::Unknown) {
      return UsageError("cannot tell the kind of '" + path +
                        "' from its name; give --msg, --history or --lastcall");
    }
    renderers.push_back(RendererOf(kind));
  }

  return ShowFiles(paths, renderers);
}
