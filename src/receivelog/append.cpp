#include "receivelog/append.h"

#include <string>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "receivelog/columns.h"
#include "support/sharedfile.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

platform::Platform& Host() { return platform::Current(); }

// Attempts at finding the log's current file: each one that finds the path renamed
// over or deleted after its lock was granted starts again.
constexpr int kReopenLimit = 20;

// Writes the whole text at offset size of the open log, its end or the byte 26 that
// ends it; on failure the log is cut back to size (a byte 26 it ended in is not put
// back: the log reads the same without it).
std::uint16_t AppendAtEnd(SharedFile& log, std::string_view text, std::int64_t size) {
  if (std::uint16_t code = Host().Seek(log.Handle, size); code != dos::kOk) return code;
  std::uint32_t written = 0;
  std::uint16_t code = Host().Write(log.Handle, text.data(), static_cast<std::uint32_t>(text.size()), written);
  if (code == dos::kOk && written != text.size()) code = dos::kDiskFull;
  if (code == dos::kOk) code = Host().Sync(log.Handle);
  if (code != dos::kOk) static_cast<void>(Host().Truncate(log.Handle, size));
  return code;
}

constexpr char kEndOfFileMark = 26;

// Reads the byte at offset into byte.
std::uint16_t ReadByteAt(SharedFile& log, std::int64_t offset, char& byte) {
  std::uint32_t got = 0;
  std::uint16_t code = Host().Seek(log.Handle, offset);
  if (code == dos::kOk) code = Host().Read(log.Handle, &byte, 1, got);
  if (code == dos::kOk && got != 1) code = dos::kReadFault;
  return code;
}

// Where the new text goes in a log of size bytes: at its end, or in place of a byte 26
// that ends it, as DOS programs and editors end their text files. Left there, that byte
// would end every reading of the log before the new line.
std::uint16_t WritePosition(SharedFile& log, std::int64_t size, std::int64_t& at) {
  at = size;
  if (size == 0) return dos::kOk;
  char last = 0;
  std::uint16_t code = ReadByteAt(log, size - 1, last);
  if (code == dos::kOk && last == kEndOfFileMark) at = size - 1;
  return code;
}

// What goes at offset at of the log before line: the header lines in an empty log, a
// line end after a last line that has none yet, so that the new line stands alone.
std::uint16_t TextBefore(SharedFile& log, std::int64_t at, std::string& text) {
  if (at == 0) {
    text = std::string(kReceiveLogHeader1) + "\r\n" + std::string(kReceiveLogHeader2) + "\r\n";
    return dos::kOk;
  }
  char last = 0;
  std::uint16_t code = ReadByteAt(log, at - 1, last);
  if (code == dos::kOk && last != '\n' && last != '\r') text = "\r\n";
  return code;
}

// Appends line to the log, open and locked. A log this writer created but could not
// write goes again, while still locked: a writer waiting for it finds that the path no
// longer names it and starts over.
std::uint16_t AppendLocked(SharedFile& log, std::string_view path, std::string_view line, bool created) {
  std::int64_t size = 0;
  std::uint16_t code = Host().FileSize(log.Handle, size);
  std::int64_t at = 0;
  if (code == dos::kOk) code = WritePosition(log, size, at);
  std::string text;
  if (code == dos::kOk) code = TextBefore(log, at, text);
  text.append(line);
  text += "\r\n";
  if (code == dos::kOk) code = AppendAtEnd(log, text, at);
  // A new log's folder entry reaches the disk too before the line counts as entered.
  if (code == dos::kOk && created) {
    code = Host().SyncDirectory(DirectoryOf(path));
    if (code != dos::kOk) static_cast<void>(Host().Truncate(log.Handle, at));
  }
  if (code != dos::kOk && created) static_cast<void>(Host().Delete(path));
  return code;
}

}  // namespace

std::uint16_t AppendReceiveLogLine(std::string_view path, std::string_view line) {
  std::uint16_t code = dos::kOk;
  for (int attempt = 1; attempt <= kReopenLimit; ++attempt) {
    SharedFile log;
    const bool created = SharedOpenOrCreate(log, path, code) == OpenOrCreate::Created;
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
    if (code == dos::kOk) {
      code = AppendLocked(log, path, line, created);
    } else if (created) {
      static_cast<void>(Host().Delete(path));
    }
    static_cast<void>(SharedUnlock(log, 0, 0));
    SharedClose(log);
    return code;
  }
  return code == dos::kOk ? dos::kAccessDenied : code;
}

}  // namespace tarnwell
