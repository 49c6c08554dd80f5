// SPDX-License-Identifier: GPL-2.0-or-later
#include "faxin.h"

#include <iostream>
#include <string_view>

#include "check.h"
#include "faxtiff.h"
#include "options.h"
#include "placement.h"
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
// The receiver's permissions when its file gives none.
constexpr std::uint16_t kFaxPermissions = 0640;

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

// The configuration tarnwell would read: TARNWELL.CFG here, else beside the program,
// else the system's.
std::string ChooseConfigFile(const Options& options) {
  if (!options.ConfigFile.empty()) return options.ConfigFile;
  return std::string(DefaultConfigFile().view());
}

bool ReadSettings(const std::string& path, bool searched, std::string& problem,
                  platform::Status& why) {
  InitUpperCaseTable();
  ApplyDefaults();
  // A configuration that closes badly has been read all the same.
  const ConfigResult loaded = LoadConfiguration(path);
  why = loaded.Code;
  switch (loaded.FailedAt) {
    case ConfigStep::Done:
    case ConfigStep::Close: break;
    case ConfigStep::Open:
      problem = loaded.File.empty() && loaded.IncludedAt.Line != 0
                    ? "INCLUDE names no file"
                    : "cannot open the configuration " + loaded.File;
      problem += IncludedText(loaded);
      if (searched && loaded.IncludedAt.Line == 0)
        problem += " (looked for " + ConfigPlacesSearched() + ")";
      return false;
    case ConfigStep::LookAhead:
    case ConfigStep::ReadLine:
      problem = "cannot read the configuration " + loaded.File + IncludedText(loaded);
      return false;
    case ConfigStep::Nesting:
      problem = "INCLUDE nested more than " + std::to_string(kMaxIncludeDepth) +
                " files deep: " + loaded.File + IncludedText(loaded);
      return false;
  }
  // Faults of the settings the hook does not use are tarnwell's to tell.
  WarnOfConfigFaults("tarnwell-faxin", {"FAXIN_LOG", "FAX_INBOUND"});
  const Settings& s = TheSettings;
  if (s.FaxInbound.size() > kMaxInboundLength) {
    // A subject cut short would attach a file that does not exist.
    problem = "FAX_INBOUND in " + PlaceText(PlaceOf("FAX_INBOUND")) + " is longer than " +
              std::to_string(kMaxInboundLength) +
              " characters, too long for a cover page's subject";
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
bool ReadWholeFile(const std::string& path, std::uint64_t limit, const std::string& bound,
                   std::string& bytes, std::string& problem, platform::Status& why,
                   std::uint16_t* permissions = nullptr) {
  platform::FileHandle file = platform::kNoFile;
  platform::Status code = Host().Open(path, platform::kOpenReadOnly, file);
  if (code != dos::kOk) {
    why = code;
    problem = path + ": " +
              (code == dos::kFileNotFound || code == dos::kPathNotFound ? "no such file"
                                                                        : "cannot be read");
    return false;
  }
  std::int64_t size = 0;
  code = Host().FileSize(file, size);
  // Permissions that cannot be read leave the ones given.
  std::uint16_t own = 0;
  if (code == dos::kOk && permissions != nullptr && Host().GetPermissions(file, own) == dos::kOk)
    *permissions = own;
  if (code == dos::kOk && static_cast<std::uint64_t>(size) > limit) {
    static_cast<void>(Host().Close(file));
    problem = path + ": too large for a fax (" + bound + ")";
    return false;
  }
  bytes.assign(static_cast<std::size_t>(code == dos::kOk ? size : 0), '\0');
  std::uint32_t got = 0;
  if (code == dos::kOk && size > 0)
    code = Host().Read(file, bytes.data(), static_cast<std::uint32_t>(size), got);
  if (code == dos::kOk && got != bytes.size()) code = dos::kReadFault;
  static_cast<void>(Host().Close(file));
  if (code != dos::kOk) problem = path + ": cannot be read";
  why = code;
  return code == dos::kOk;
}

std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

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
bool LoadTiff(const std::string& path, ReceivedFax& fax, std::string& bytes,
              std::uint16_t& permissions, std::string& problem, platform::Status& why) {
  if (!ReadWholeFile(path, kMaxFaxBytes, std::string(kFaxBytesBound), bytes, problem, why,
                     &permissions)) {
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
bool LoadMgettyPages(const Options& options, ReceivedFax& fax, std::string& bytes,
                     std::uint16_t& permissions, std::string& problem, platform::Status& why) {
  const std::vector<std::string>& ops = options.Operands;
  std::uint32_t pages = 0;
  if (!ParseCount(ops[2], pages)) {
    problem = "PAGES must be a number, not '" + ops[2] + "'";
    return false;
  }
  const std::size_t files = ops.size() - 3;
  if (pages != files) {
    problem = "PAGES says " + std::to_string(pages) + " but " + std::to_string(files) +
              " page files were given";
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
    const std::string bound = pageBound
                                  ? "a page of more than " + Megabytes(kMaxRawPageBytes)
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
  if (!CombineG3Pages(std::move(g3), BlankControlCharacters(fax.RemoteId), bytes,
                      fax.TwoDimensional, problem)) {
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
bool LoadAsterisk(const Options& options, ReceivedFax& fax, std::string& bytes,
                  std::uint16_t& permissions, std::string& problem, platform::Status& why) {
  const std::vector<std::string>& ops = options.Operands;
  const bool success = ops[1] == "SUCCESS";
  std::string text;
  for (std::size_t i = 5; i < ops.size(); ++i) text += (text.empty() ? "" : " ") + ops[i];
  std::uint32_t pages = 0;
  const bool pagesKnown = ParseCount(ops[2], pages);
  if (!success && pagesKnown && pages == 0) {
    problem = "the call failed (" + (ops[1].empty() ? std::string("no status") : ops[1]) +
              (text.empty() ? "" : ": " + text) +
              ") before a whole page was received; nothing to enter";
    return false;
  }
  if (!LoadTiff(ops[0], fax, bytes, permissions, problem, why)) return false;
  if (pagesKnown && pages != fax.Pages) {
    std::cerr << "tarnwell-faxin: warning: Asterisk counted " << pages << " pages, the file holds "
              << fax.Pages << "; the file's count is entered\n";
  }
  std::uint32_t figure = 0;
  if (fax.BitRate == 0 && ParseCount(ops[3], figure)) fax.BitRate = figure;
  // The call's duration is the transfer time: the page times the fax engine writes
  // leave out the call's set-up and the pauses between pages.
  if (ParseCount(ops[4], figure)) fax.TransferSeconds = figure;
  fax.Status = success ? "FINISHED" : "ABORTED";
  if (!success) {
    std::cout << "tarnwell-faxin: the call failed (" << (ops[1].empty() ? "no status" : ops[1])
              << (text.empty() ? "" : ": " + text) << "); its " << fax.Pages
              << " whole pages are entered as " << fax.Status << "\n";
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
  if (!ReadSettings(configFile, options.ConfigFile.empty(), problem, why))
    return Fail(problem, why);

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
  if (!PlaceFaxFile(bytes, permissions, fax.FileName, path, placed, problem, why))
    return Fail(problem, why);
  std::vector<std::string> cut;
  const Text line = FormatReceiveLogLine(fax, cut);
  for (const std::string& field : cut) {
    std::cerr << "tarnwell-faxin: warning: the " << field
              << " is wider than its column and was cut\n";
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
    return Fail("cannot append to the receive log " + log + " (" + DosError(appended) + "); " +
                    path + " removed",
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
