// SPDX-License-Identifier: GPL-2.0-or-later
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
platform::Status AppendAtEnd(SharedFile& log, std::string_view text, std::int64_t size) {
  if (platform::Status status = Host().Seek(log.Handle, size); !status.Ok()) return status;
  std::uint32_t written = 0;
  platform::Status status =
      Host().Write(log.Handle, text.data(), static_cast<std::uint32_t>(text.size()), written);
  if (status.Ok() && written != text.size()) status = dos::kDiskFull;
  if (status.Ok()) status = Host().Sync(log.Handle);
  if (!status.Ok()) static_cast<void>(Host().Truncate(log.Handle, size));
  return status;
}

constexpr char kEndOfFileMark = 26;

// Reads the byte at offset into byte.
platform::Status ReadByteAt(SharedFile& log, std::int64_t offset, char& byte) {
  std::uint32_t got = 0;
  platform::Status status = Host().Seek(log.Handle, offset);
  if (status.Ok()) status = Host().Read(log.Handle, &byte, 1, got);
  if (status.Ok() && got != 1) status = dos::kReadFault;
  return status;
}

// Where the new text goes in a log of size bytes: at its end, or in place of a byte 26
// that ends it, as DOS programs and editors end their text files. Left there, that byte
// would end every reading of the log before the new line.
platform::Status WritePosition(SharedFile& log, std::int64_t size, std::int64_t& at) {
  at = size;
  if (size == 0) return dos::kOk;
  char last = 0;
  platform::Status status = ReadByteAt(log, size - 1, last);
  if (status.Ok() && last == kEndOfFileMark) at = size - 1;
  return status;
}

// What goes at offset at of the log before line: the header lines in an empty log, a
// line end after a last line that has none yet, so that the new line stands alone.
platform::Status TextBefore(SharedFile& log, std::int64_t at, std::string& text) {
  if (at == 0) {
    text = std::string(kReceiveLogHeader1) + "\r\n" + std::string(kReceiveLogHeader2) + "\r\n";
    return dos::kOk;
  }
  char last = 0;
  platform::Status status = ReadByteAt(log, at - 1, last);
  if (status.Ok() && last != '\n' && last != '\r') text = "\r\n";
  return status;
}

// Appends line to the log, open and locked. A log this writer created but could not
// write goes again, while still locked: a writer waiting for it finds that the path no
// longer names it and starts over.
platform::Status AppendLocked(SharedFile& log, std::string_view path, std::string_view line,
                              bool created) {
  std::int64_t size = 0;
  platform::Status status = Host().FileSize(log.Handle, size);
  std::int64_t at = 0;
  if (status.Ok()) status = WritePosition(log, size, at);
  std::string text;
  if (status.Ok()) status = TextBefore(log, at, text);
  text.append(line);
  text += "\r\n";
  if (status.Ok()) status = AppendAtEnd(log, text, at);
  // A new log's folder entry reaches the disk too before the line counts as entered.
  if (status.Ok() && created) {
    status = Host().SyncDirectory(DirectoryOf(path));
    if (!status.Ok()) static_cast<void>(Host().Truncate(log.Handle, at));
  }
  if (!status.Ok() && created) static_cast<void>(Host().Delete(path));
  return status;
}

}  // namespace

platform::Status AppendReceiveLogLine(std::string_view path, std::string_view line) {
  platform::Status status;
  for (int attempt = 1; attempt <= kReopenLimit; ++attempt) {
    SharedFile log;
    std::uint16_t code = dos::kOk;
    const bool created = SharedOpenOrCreate(log, path, code) == OpenOrCreate::Created;
    if (code != dos::kOk) return log.Failure.WithCode(code);
    status = SharedLock(log, 0, 0);
    bool same = false;
    if (status.Ok()) status = Host().SameFile(log.Handle, path, same);
    if (status.Ok() && !same) {
      // Renamed over or deleted while the lock was awaited: that file is no longer the
      // log, so the line goes to the one the path names now.
      static_cast<void>(SharedUnlock(log, 0, 0));
      SharedClose(log);
      continue;
    }
    if (status.Ok()) {
      status = AppendLocked(log, path, line, created);
    } else if (created) {
      static_cast<void>(Host().Delete(path));
    }
    static_cast<void>(SharedUnlock(log, 0, 0));
    SharedClose(log);
    return status;
  }
  return status.Ok() ? platform::Status(dos::kAccessDenied) : status;
}

}  // namespace tarnwell
