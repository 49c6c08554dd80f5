#include "faxin.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>

#include "check.h"
#include "faxtiff.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "receivelog/append.h"
#include "receivelog/columns.h"
#include "run/config.h"
#include "run/configlines.h"
#include "run/settings.h"
#include "support/sharedfile.h"
#include "support/strutil.h"

namespace tarnwell::faxin {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::uint32_t kLastFaxNumber = 99999;
// The receiver's permissions when its file gives none.
constexpr std::uint16_t kFaxPermissions = 0640;
// What of a new file's permissions the receiver's file may take away: the others'.
// The owner's and the group's stay as the folder makes them (the umask, or the spool's
// default ACL, which keeps its files shared by the spool's group, through which the
// service and the mailer that sends the fax read it).
constexpr std::uint16_t kFaxPermissionsKept = 0770;

constexpr std::string_view kHelp =
    "Usage: tarnwell-faxin [-c CFG] [--from ID] [--bps N] [--seconds N] [--status TEXT] [--run] FAXFILE\n"
    "       tarnwell-faxin [-c CFG] [--run] --mgetty HANGUP SENDER PAGES PAGEFILE...\n"
    "       tarnwell-faxin [-c CFG] [--run] --hylafax QFILE DEVID COMMID ERRORMSG [CALLID...]\n"
    "       tarnwell-faxin [-c CFG] [--run] --asterisk FAXFILE STATUS PAGES RATE SECONDS [STATUSTEXT...]\n"
    "       tarnwell-faxin [-c CFG] --check\n"
    "Enters one received fax into TARNWELL's receive log: the fax file is placed in\n"
    "FAX_INBOUND under a new name and its line appended to FAXIN_LOG.\n"
    "\n"
    "  -c CFG         the configuration file (else TARNWELL.CFG here, else beside the program,\n"
    "                 else /etc/tarnwell/TARNWELL.CFG)\n"
    "  --from ID      the sender's station id, in place of the file's\n"
    "  --bps N        the signalling rate, in place of the file's\n"
    "  --seconds N    the receive time in seconds, in place of the file's\n"
    "  --status TEXT  the status, in place of FINISHED or ABORTED\n"
    "  --run          then run tarnwell on the same configuration\n"
    "  --tarnwell PATH  the tarnwell that --run runs, an absolute path (else the one\n"
    "                 beside this program, else one in PATH's absolute folders)\n"
    "  --mgetty       the arguments of mgetty-fax's new-fax program\n"
    "  --hylafax      the arguments of HylaFAX's received-fax command\n"
    "  --asterisk     what Asterisk's dialplan knows after ReceiveFax\n"
    "  --check        check the configuration, show the settings it gives, and exit:\n"
    "                 0 when no error was found, else 1\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 entered, 1 not entered (nothing left behind), 2 bad usage.\n";

enum class Form { TiffFile, Mgetty, Hylafax, Asterisk };

struct Options {
  std::string ConfigFile;
  std::optional<std::string> From;
  std::optional<std::uint32_t> Bps;
  std::optional<std::uint32_t> Seconds;
  std::optional<std::string> Status;
  bool Run = false;
  bool Check = false;    // --check: the configuration only
  bool Version = false;  // --version
  std::string Tarnwell = "tarnwell";  // a name, or an absolute path
  Form Kind = Form::TiffFile;
  std::vector<std::string> Operands;
};

platform::Platform& Host() { return platform::Current(); }

// The refusal, then the file or folder that failed and why, when the system said so.
int Fail(const std::string& message, const platform::Status& why = {}) {
  std::cerr << "tarnwell-faxin: " << message << "\n";
  std::cerr.flush();
  ExplainFailure(why, "tarnwell-faxin");
  return kExitFailed;
}

int UsageError(const std::string& message) {
  std::cerr << "tarnwell-faxin: " << message << "\nTry 'tarnwell-faxin --help'.\n";
  return kExitUsage;
}

// A DOS error number in a message, with what it means where a file is refused.
std::string DosError(std::uint16_t code) {
  std::string text = "DOS error " + std::to_string(code);
  if (code == dos::kAccessDenied) {
    text += ": not a regular file, reached through a link another user made, or no permission";
  }
  return text;
}

bool ParseCount(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// False (with the reason) when the operands do not fit the form of the call.
bool CheckOperands(const Options& options, std::string& problem) {
  const std::size_t count = options.Operands.size();
  switch (options.Kind) {
    case Form::TiffFile:
      if (count != 1) problem = count == 0 ? "no fax file given" : "give one fax file";
      break;
    case Form::Mgetty:
      if (count < 3) problem = "--mgetty needs HANGUP SENDER PAGES PAGEFILE...";
      break;
    case Form::Hylafax:
      if (count < 4) problem = "--hylafax needs QFILE DEVID COMMID ERRORMSG";
      break;
    case Form::Asterisk:
      if (count < 5) {
        problem = "--asterisk needs FAXFILE STATUS PAGES RATE SECONDS";
        break;
      }
      // The figures may be empty (Asterisk gives none for a call that never started a
      // fax session), but when given they are numbers.
      for (std::size_t n = 2; n <= 4; ++n) {
        std::uint32_t figure = 0;
        if (!options.Operands[n].empty() && !ParseCount(options.Operands[n], figure)) {
          static constexpr const char* kNames[] = {"", "", "PAGES", "RATE", "SECONDS"};
          problem = std::string("--asterisk: ") + kNames[n] + " must be a number, not '" + options.Operands[n] + "'";
          break;
        }
      }
      break;
  }
  return problem.empty();
}

// Options first; --mgetty, --hylafax or the first operand end them. false (with the
// reason) on bad usage; help is true when --help was asked for.
bool ParseArguments(const std::vector<std::string>& args, Options& options, bool& help,
                    std::string& problem) {
  help = false;
  std::size_t i = 1;
  auto value = [&](std::string_view option, std::string& into) {
    if (i + 1 >= args.size()) {
      problem = "option '" + std::string(option) + "' needs a value";
      return false;
    }
    into = args[++i];
    return true;
  };
  auto number = [&](std::string_view option, std::optional<std::uint32_t>& into) {
    std::string text;
    if (!value(option, text)) return false;
    std::uint32_t n = 0;
    if (!ParseCount(text, n)) {
      problem = "option '" + std::string(option) + "' needs a number, not '" + text + "'";
      return false;
    }
    into = n;
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string text;
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      help = true;
      options.Version = arg == "--version";
      return true;
    } else if (arg == "--check") {
      options.Check = true;
    } else if (arg == "-c" || arg == "--config") {
      if (!value(arg, options.ConfigFile)) return false;
    } else if (arg == "--from") {
      if (!value(arg, text)) return false;
      options.From = text;
    } else if (arg == "--status") {
      if (!value(arg, text)) return false;
      options.Status = text;
    } else if (arg == "--bps") {
      if (!number(arg, options.Bps)) return false;
    } else if (arg == "--seconds") {
      if (!number(arg, options.Seconds)) return false;
    } else if (arg == "--run") {
      options.Run = true;
    } else if (arg == "--tarnwell") {
      if (!value(arg, options.Tarnwell)) return false;
      if (!options.Tarnwell.starts_with('/')) {
        problem = "--tarnwell needs an absolute path, not '" + options.Tarnwell + "'";
        return false;
      }
    } else if (arg == "--mgetty" || arg == "--hylafax" || arg == "--asterisk") {
      options.Kind = arg == "--mgetty" ? Form::Mgetty : arg == "--hylafax" ? Form::Hylafax : Form::Asterisk;
      ++i;
      break;
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.starts_with('-') && arg != "-") {
      problem = "unknown option '" + std::string(arg) + "'";
      return false;
    } else {
      break;
    }
  }
  options.Operands.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());
  if (options.Check && !options.Operands.empty()) problem = "--check takes no fax";
  return options.Check ? problem.empty() : CheckOperands(options, problem);
}

// The configuration tarnwell would read: TARNWELL.CFG here, else beside the program,
// else the system's.
std::string ChooseConfigFile(const Options& options) {
  if (!options.ConfigFile.empty()) return options.ConfigFile;
  return std::string(DefaultConfigFile().view());
}

bool ReadSettings(const std::string& path, bool searched, std::string& problem, platform::Status& why) {
  InitUpperCaseTable();
  ApplyDefaults();
  // A configuration that closes badly has been read all the same.
  const ConfigResult loaded = LoadConfiguration(path);
  why = loaded.Code;
  switch (loaded.FailedAt) {
    case ConfigStep::Done:
    case ConfigStep::Close:
      break;
    case ConfigStep::Open:
      problem = loaded.File.empty() && loaded.IncludedAt.Line != 0 ? "INCLUDE names no file"
                                                                   : "cannot open the configuration " + loaded.File;
      problem += IncludedText(loaded);
      if (searched && loaded.IncludedAt.Line == 0) problem += " (looked for " + ConfigPlacesSearched() + ")";
      return false;
    case ConfigStep::LookAhead:
    case ConfigStep::ReadLine:
      problem = "cannot read the configuration " + loaded.File + IncludedText(loaded);
      return false;
    case ConfigStep::Nesting:
      problem = "INCLUDE nested more than " + std::to_string(kMaxIncludeDepth) + " files deep: " + loaded.File +
                IncludedText(loaded);
      return false;
  }
  // Faults of the settings the hook does not use are tarnwell's to tell.
  WarnOfConfigFaults("tarnwell-faxin", {"FAXIN_LOG", "FAX_INBOUND"});
  const Settings& s = TheSettings;
  if (s.FaxInbound.size() > kMaxInboundLength) {
    // A subject cut short would attach a file that does not exist.
    problem = "FAX_INBOUND in " + PlaceText(PlaceOf("FAX_INBOUND")) + " is longer than " +
              std::to_string(kMaxInboundLength) + " characters, too long for a cover page's subject";
    return false;
  }
  if (s.FaxInLog.empty() || s.FaxInbound.empty()) {
    problem = "the configuration " + path + " gives no " +
              (s.FaxInLog.empty() ? "FAXIN_LOG" : "FAX_INBOUND");
    return false;
  }
  std::uint8_t attributes = 0;
  why = Host().GetAttributes(s.FaxInbound, attributes);
  if (!why.Ok() || (attributes & platform::kAttrDirectory) == 0) {
    const bool missing = why == dos::kFileNotFound || why == dos::kPathNotFound || why.Ok();
    problem = "the FAX_INBOUND folder " + std::string(s.FaxInbound.view()) +
              (missing ? " does not exist" : " cannot be used");
    return false;
  }
  return true;
}

// Reads a whole input file of at most limit bytes; a larger file is refused before it
// is read, with bound (what the limit is) in the message. permissions, when given,
// becomes the file's where they can be read. why is the failure of a file operation.
bool ReadWholeFile(const std::string& path, std::uint64_t limit, const std::string& bound, std::string& bytes,
                   std::string& problem, platform::Status& why, std::uint16_t* permissions = nullptr) {
  platform::FileHandle file = platform::kNoFile;
  platform::Status code = Host().Open(path, platform::kOpenReadOnly, file);
  if (code != dos::kOk) {
    why = code;
    problem = path + ": " + (code == dos::kFileNotFound || code == dos::kPathNotFound ? "no such file"
                                                                                    : "cannot be read");
    return false;
  }
  std::int64_t size = 0;
  code = Host().FileSize(file, size);
  // Permissions that cannot be read leave the ones given.
  std::uint16_t own = 0;
  if (code == dos::kOk && permissions != nullptr && Host().GetPermissions(file, own) == dos::kOk) *permissions = own;
  if (code == dos::kOk && static_cast<std::uint64_t>(size) > limit) {
    static_cast<void>(Host().Close(file));
    problem = path + ": too large for a fax (" + bound + ")";
    return false;
  }
  bytes.assign(static_cast<std::size_t>(code == dos::kOk ? size : 0), '\0');
  std::uint32_t got = 0;
  if (code == dos::kOk && size > 0) code = Host().Read(file, bytes.data(), static_cast<std::uint32_t>(size), got);
  if (code == dos::kOk && got != bytes.size()) code = dos::kReadFault;
  static_cast<void>(Host().Close(file));
  if (code != dos::kOk) problem = path + ": cannot be read";
  why = code;
  return code == dos::kOk;
}

std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// The number of a name FAXnnnnn.TIF (any letter case), else 0.
std::uint32_t FaxNumberOf(std::string_view name) {
  const Text upper = AsciiUpperCase(name);
  const std::string_view n = upper.view();
  if (n.size() != 12 || !n.starts_with("FAX") || !n.ends_with(".TIF")) return 0;
  std::uint32_t number = 0;
  return ParseCount(n.substr(3, 5), number) ? number : 0;
}

std::uint32_t HighestFaxNumber(std::string_view inbound) {
  std::uint32_t highest = 0;
  platform::SearchHandle search = platform::kNoSearch;
  platform::FoundEntry found;
  std::uint16_t code = Host().FindFirst(Cat({inbound, "FAX*.TIF"}), 0, search, found);
  while (code == dos::kOk) {
    highest = std::max(highest, FaxNumberOf(found.Name));
    code = Host().FindNext(search, found);
  }
  Host().FindClose(search);
  return highest;
}

std::string FaxName(std::uint32_t number) {
  std::string digits = std::to_string(number);
  return "FAX" + std::string(5 - digits.size(), '0') + digits + ".TIF";
}

// Writes bytes to a new file in the inbound folder, under the next FAXnnnnn.TIF that no
// file there has in any letter case, open to others no more than permissions (the
// receiver's file's) are, before any byte is in it; flushed, the folder too. The file stays open in file, so that while it is open
// its folder stays the one it was placed in, even should the path name another folder
// meanwhile: a delete that undoes it goes there. On failure nothing is left.
bool PlaceFaxFile(const std::string& bytes, std::uint16_t permissions, std::string& name, std::string& path,
                  platform::FileHandle& file, std::string& problem, platform::Status& why) {
  const std::string inbound(TheSettings.FaxInbound.view());
  std::uint32_t number = HighestFaxNumber(inbound);
  for (std::uint32_t tries = 0; tries < kLastFaxNumber; ++tries) {
    number = number >= kLastFaxNumber ? 1 : number + 1;
    name = FaxName(number);
    path = inbound + name;
    platform::Status code = Host().CreateNew(path, file);
    if (code == dos::kFileExists) continue;
    if (code != dos::kOk) {
      problem = "cannot create " + path + " (" + DosError(code) + ")";
      why = code;
      return false;
    }
    std::uint32_t written = 0;
    std::uint16_t made = 0;
    code = Host().GetPermissions(file, made);
    const std::uint16_t allowed = made & (kFaxPermissionsKept | permissions);
    if (code == dos::kOk && allowed != made) code = Host().SetPermissions(file, allowed);
    if (code == dos::kOk) code = Host().Write(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    if (code == dos::kOk && written != bytes.size()) code = dos::kDiskFull;
    if (code == dos::kOk) code = Host().Sync(file);
    if (code == dos::kOk) code = Host().SyncDirectory(inbound);
    if (code != dos::kOk) {
      static_cast<void>(Host().Delete(path));
      static_cast<void>(Host().Close(file));
      problem = "cannot write " + path + " (" + DosError(code) + ")";
      why = code;
      return false;
    }
    return true;
  }
  problem = "no free FAXnnnnn.TIF name left in " + inbound;
  return false;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void SetStamp(ReceivedFax& fax, const platform::LocalDateTime& when) {
  fax.Month = when.Month;
  fax.Day = when.Day;
  fax.Hour = when.Hour;
  fax.Minute = when.Minute;
}

// Reads a TIFF fax file into fax and bytes, its permissions into permissions.
bool LoadTiff(const std::string& path, ReceivedFax& fax, std::string& bytes, std::uint16_t& permissions,
              std::string& problem, platform::Status& why) {
  if (!ReadWholeFile(path, kMaxFaxBytes, std::string(kFaxBytesBound), bytes, problem, why, &permissions)) {
    return false;
  }
  FaxTiffInfo info;
  if (!ReadFaxTiff(bytes, info, problem)) {
    problem = path + ": " + problem;
    return false;
  }
  fax.Pages = info.Pages;
  fax.Fine = info.Fine;
  fax.TwoDimensional = info.TwoDimensional;
  fax.RemoteId = info.Description.value_or("");
  fax.TransferSeconds = info.ReceiveSeconds.value_or(0);
  fax.BitRate = info.BitRate.value_or(0);
  if (info.Received) {
    fax.Month = info.Received->Month;
    fax.Day = info.Received->Day;
    fax.Hour = info.Received->Hour;
    fax.Minute = info.Received->Minute;
  } else {
    platform::LocalDateTime when;
    if (platform::FileModifiedTime(path, when) != dos::kOk) when = Host().Now();
    SetStamp(fax, when);
  }
  return true;
}

// Combines mgetty-fax's raw G3 pages into one TIFF file; permissions are the first
// page's.
bool LoadMgettyPages(const Options& options, ReceivedFax& fax, std::string& bytes, std::uint16_t& permissions,
                     std::string& problem, platform::Status& why) {
  const std::vector<std::string>& ops = options.Operands;
  std::uint32_t pages = 0;
  if (!ParseCount(ops[2], pages)) {
    problem = "PAGES must be a number, not '" + ops[2] + "'";
    return false;
  }
  const std::size_t files = ops.size() - 3;
  if (pages != files) {
    problem = "PAGES says " + std::to_string(pages) + " but " + std::to_string(files) + " page files were given";
    return false;
  }
  if (files == 0) {
    problem = "no pages were received";
    return false;
  }
  std::vector<G3Page> g3(files);
  std::uint64_t left = kMaxRawFaxBytes;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string& file = ops[3 + i];
    const bool pageBound = left >= kMaxRawPageBytes;
    const std::string bound = pageBound ? "a page of more than " + Megabytes(kMaxRawPageBytes)
                                        : "with the pages before it, " + std::string(kFaxBytesBound);
    if (!ReadWholeFile(file, pageBound ? kMaxRawPageBytes : left, bound, g3[i].Data, problem, why,
                       i == 0 ? &permissions : nullptr)) {
      return false;
    }
    left -= g3[i].Data.size();
    // mgetty-fax names a fine-resolution page "ff...", a normal one "fn...".
    g3[i].Fine = StartsWith(BaseName(file), "ff");
    g3[i].Name = file;
  }
  fax.RemoteId = ops[1];
  const bool fine = g3[0].Fine;
  if (!CombineG3Pages(std::move(g3), BlankControlCharacters(fax.RemoteId), bytes, fax.TwoDimensional, problem)) {
    return false;
  }
  fax.Pages = pages;
  fax.Fine = fine;
  std::uint32_t hangup = 1;
  fax.Status = ParseCount(ops[0], hangup) && hangup == 0 ? "FINISHED" : "ABORTED";
  SetStamp(fax, Host().Now());
  return true;
}

// Asterisk's received file, with what the dialplan knows after ReceiveFax: the
// status (SUCCESS for a good call), the pages received, the rate, the call's duration
// and the status text. The call's duration, when given, is the transfer time; for the
// rest the file's own figures come first and the dialplan's fill in what it lacks.
// The sender's id comes from the file alone, so nothing the caller chose passes
// through the dialplan's shell.
bool LoadAsterisk(const Options& options, ReceivedFax& fax, std::string& bytes, std::uint16_t& permissions,
                  std::string& problem, platform::Status& why) {
  const std::vector<std::string>& ops = options.Operands;
  const bool success = ops[1] == "SUCCESS";
  std::string text;
  for (std::size_t i = 5; i < ops.size(); ++i) text += (text.empty() ? "" : " ") + ops[i];
  std::uint32_t pages = 0;
  const bool pagesKnown = ParseCount(ops[2], pages);
  if (!success && pagesKnown && pages == 0) {
    problem = "the call failed (" + (ops[1].empty() ? std::string("no status") : ops[1]) +
              (text.empty() ? "" : ": " + text) + ") before a whole page was received; nothing to enter";
    return false;
  }
  if (!LoadTiff(ops[0], fax, bytes, permissions, problem, why)) return false;
  if (pagesKnown && pages != fax.Pages) {
    std::cerr << "tarnwell-faxin: warning: Asterisk counted " << pages << " pages, the file holds " << fax.Pages
              << "; the file's count is entered\n";
  }
  std::uint32_t figure = 0;
  if (fax.BitRate == 0 && ParseCount(ops[3], figure)) fax.BitRate = figure;
  // The call's duration is the transfer time: the page times the fax engine writes
  // leave out the call's set-up and the pauses between pages.
  if (ParseCount(ops[4], figure)) fax.TransferSeconds = figure;
  fax.Status = success ? "FINISHED" : "ABORTED";
  if (!success) {
    std::cout << "tarnwell-faxin: the call failed (" << (ops[1].empty() ? "no status" : ops[1])
              << (text.empty() ? "" : ": " + text) << "); its " << fax.Pages << " whole pages are entered as "
              << fax.Status << "\n";
  }
  return true;
}

}  // namespace

int RunFaxIn(const std::vector<std::string>& args) {
  Options options;
  bool help = false;
  std::string problem;
  if (!ParseArguments(args, options, help, problem)) return UsageError(problem);
  if (help) {
    if (options.Version) {
      for (const std::string& line : VersionLines("tarnwell-faxin")) std::cout << line << "\n";
    } else {
      std::cout << kHelp;
    }
    return kExitOk;
  }
  const std::string configFile = ChooseConfigFile(options);
  if (options.Check) return CheckFaxInConfiguration(configFile, options.ConfigFile.empty());
  platform::Status why;
  if (!ReadSettings(configFile, options.ConfigFile.empty(), problem, why)) return Fail(problem, why);

  ReceivedFax fax;
  std::string bytes;
  // The placed fax is open to others no more than the receiver's file.
  std::uint16_t permissions = kFaxPermissions;
  bool loaded = false;
  switch (options.Kind) {
    case Form::TiffFile:
      loaded = LoadTiff(options.Operands[0], fax, bytes, permissions, problem, why);
      break;
    case Form::Mgetty:
      loaded = LoadMgettyPages(options, fax, bytes, permissions, problem, why);
      break;
    case Form::Hylafax:
      // QFILE is relative to the spool folder, the current directory of the command.
      loaded = LoadTiff(options.Operands[0], fax, bytes, permissions, problem, why);
      fax.Status = options.Operands[3].empty() ? "FINISHED" : "ABORTED";
      break;
    case Form::Asterisk:
      loaded = LoadAsterisk(options, fax, bytes, permissions, problem, why);
      break;
  }
  if (!loaded) return Fail(problem, why);
  if (options.From) fax.RemoteId = *options.From;
  if (options.Bps) fax.BitRate = *options.Bps;
  if (options.Seconds) fax.TransferSeconds = *options.Seconds;
  if (options.Status) fax.Status = *options.Status;
  fax.FileSize = static_cast<std::int64_t>(bytes.size());

  std::string path;
  platform::FileHandle placed = platform::kNoFile;
  if (!PlaceFaxFile(bytes, permissions, fax.FileName, path, placed, problem, why)) return Fail(problem, why);
  std::vector<std::string> cut;
  const Text line = FormatReceiveLogLine(fax, cut);
  for (const std::string& field : cut) {
    std::cerr << "tarnwell-faxin: warning: the " << field << " is wider than its column and was cut\n";
  }
  const std::string log(TheSettings.FaxInLog.view());
  const platform::Status appended = AppendReceiveLogLine(log, line);
  if (appended != dos::kOk) {
    static_cast<void>(Host().Delete(path));
    static_cast<void>(Host().SyncDirectory(TheSettings.FaxInbound));
  }
  // Its bytes and its folder entry are on the disk already: the close cannot lose them.
  static_cast<void>(Host().Close(placed));
  if (!appended.Ok()) {
    return Fail("cannot append to the receive log " + log + " (" + DosError(appended) + "); " + path + " removed",
                appended);
  }
  std::cout << "tarnwell-faxin: " << path << " entered in " << log << "\n";
  std::cout.flush();
  if (!options.Run) return kExitOk;
  const platform::Status started = platform::ExecProgram(options.Tarnwell, {"-C" + configFile});
  return Fail("the fax is entered, but " + options.Tarnwell + " could not be started (DOS error " +
                  std::to_string(started.Code()) + ")",
              started);
}

}  // namespace tarnwell::faxin
