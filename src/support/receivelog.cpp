#include "support/receivelog.h"

#include <algorithm>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/sharedfile.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

platform::Platform& Host() { return platform::Current(); }

// Attempts at finding the log's current file: each one that finds the path renamed
// over or deleted after its lock was granted starts again.
constexpr int kReopenLimit = 20;

std::string Left(std::string_view text, std::size_t width, const char* field,
                 std::vector<std::string>& cut) {
  if (text.size() > width) {
    cut.emplace_back(field);
    return std::string(text.substr(0, width));
  }
  return std::string(text) + std::string(width - text.size(), ' ');
}

std::string Right(std::string_view text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

// The number right-aligned in width columns; one too wide shows the largest number the
// columns hold.
std::string Number(std::int64_t value, std::size_t width, const char* field,
                   std::vector<std::string>& cut) {
  std::int64_t largest = 1;
  for (std::size_t i = 0; i < width; ++i) largest *= 10;
  --largest;
  if (value < 0) value = 0;
  if (value > largest) {
    cut.emplace_back(field);
    value = largest;
  }
  return Right(std::to_string(value), width);
}

std::string TwoDigit(unsigned value) { return std::string(TwoDigits(value).view()); }

// Writes the whole text at the end of the open log; on failure the log is cut back
// to the size it had.
std::uint16_t AppendAtEnd(SharedFile& log, std::string_view text, std::int64_t size) {
  if (std::uint16_t code = Host().Seek(log.Handle, size); code != dos::kOk) return code;
  std::uint32_t written = 0;
  std::uint16_t code = Host().Write(log.Handle, text.data(), static_cast<std::uint32_t>(text.size()), written);
  if (code == dos::kOk && written != text.size()) code = dos::kDiskFull;
  if (code == dos::kOk) code = Host().Sync(log.Handle);
  if (code != dos::kOk) static_cast<void>(Host().Truncate(log.Handle, size));
  return code;
}

// Opens the log, or creates it when it is missing; created is true for a new file.
std::uint16_t OpenOrCreate(SharedFile& log, std::string_view path, bool& created) {
  created = false;
  if (SharedOpen(log, path)) return dos::kOk;
  if (SharedLastError != dos::kFileNotFound) return SharedLastError;
  const std::uint16_t code = SharedCreateNew(log, path);
  if (code == dos::kFileExists) return SharedOpen(log, path) ? dos::kOk : SharedLastError;
  created = code == dos::kOk;
  return code;
}

}  // namespace

char DensityFlag(bool fine, bool twoDimensional) {
  if (twoDimensional) return fine ? '#' : '%';
  return fine ? '*' : ' ';
}

std::string BlankControlCharacters(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return clean;
}

Text FormatReceiveLogLine(const ReceivedFax& fax, std::vector<std::string>& cut) {
  const std::uint32_t minutes = fax.TransferSeconds / 60;
  const std::string transfer = (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":" +
                               TwoDigit(fax.TransferSeconds % 60);
  // Column by column, left to right, so the cut fields are named in that order.
  std::string line = TwoDigit(fax.Month) + "-" + TwoDigit(fax.Day) + " ";
  line += TwoDigit(fax.Hour) + ":" + TwoDigit(fax.Minute) + " ";
  line += Left(transfer, 5, "transfer time", cut) + " ";
  line += Number(fax.FileSize, 7, "size", cut) + " ";
  line += Number(fax.BitRate, 5, "rate", cut);
  line += DensityFlag(fax.Fine, fax.TwoDimensional);
  line += Left(fax.FileName, 12, "file name", cut) + " ";
  line += Left(BlankControlCharacters(fax.RemoteId), 20, "sender", cut) + " ";
  line += Number(fax.Pages, 3, "pages", cut) + "  ";
  // The status runs to the end of the line and is read as at most 20 characters.
  line += Left(BlankControlCharacters(fax.Status), 20, "status", cut);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return Text(line);
}

std::uint16_t AppendReceiveLogLine(std::string_view path, std::string_view line) {
  std::uint16_t code = dos::kOk;
  for (int attempt = 1; attempt <= kReopenLimit; ++attempt) {
    SharedFile log;
    bool created = false;
    code = OpenOrCreate(log, path, created);
    if (code != dos::kOk) return code;
    code = SharedLock(log, 0, 0);
    bool same = false;
    if (code == dos::kOk) code = Host().SameFile(log.Handle, path, same);
    if (code == dos::kOk && !same) {
      // Renamed over or deleted while the lock was awaited: that file is no longer the
      // log, so the line goes to the one the path names now.
      static_cast<void>(SharedUnlock(log, 0, 0));
      SharedClose(log);
      continue;
    }
    std::int64_t size = 0;
    if (code == dos::kOk) code = Host().FileSize(log.Handle, size);
    std::string text;
    if (code == dos::kOk && size == 0) {
      text = std::string(kReceiveLogHeader1) + "\r\n" + std::string(kReceiveLogHeader2) + "\r\n";
    } else if (code == dos::kOk) {
      // A log whose last line has no line end yet gets one, so the new line stands alone.
      char last = 0;
      std::uint32_t got = 0;
      code = Host().Seek(log.Handle, size - 1);
      if (code == dos::kOk) code = Host().Read(log.Handle, &last, 1, got);
      if (code == dos::kOk && got == 1 && last != '\n' && last != '\r') text = "\r\n";
    }
    text.append(line);
    text += "\r\n";
    if (code == dos::kOk) code = AppendAtEnd(log, text, size);
    // A new log's folder entry reaches the disk too before the line counts as entered.
    if (code == dos::kOk && created) {
      code = Host().SyncDirectory(DirectoryOf(path));
      if (code != dos::kOk) static_cast<void>(Host().Truncate(log.Handle, size));
    }
    // A log this writer created but could not write goes again, while still locked: a
    // writer waiting for it finds that the path no longer names it and starts over.
    if (code != dos::kOk && created) static_cast<void>(Host().Delete(path));
    static_cast<void>(SharedUnlock(log, 0, 0));
    SharedClose(log);
    return code;
  }
  return code == dos::kOk ? dos::kAccessDenied : code;
}

}  // namespace tarnwell
