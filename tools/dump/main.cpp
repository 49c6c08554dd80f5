// tarnwell-dump: shows TARNWELL's netmail messages and the mailer's history and
// last-call files in readable form. It only reads.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

// The whole file, or false with the reason.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    problem = error.message();
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    problem = "is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    problem = "read error";
    return false;
  }
  return true;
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
      for (const std::string& line : tarnwell::VersionLines("tarnwell-dump")) std::cout << line << "\n";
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
