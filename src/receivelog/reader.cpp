#include "receivelog/reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

platform::Platform& Host() { return platform::Current(); }

// Logs a waiting run follows when the run before it replaced the log meanwhile.
constexpr int kHoldTries = 100;

// Opens the log for its last look: read and write, under the exclusive lock of the
// whole file that writers appending to it take too, and only while the path still
// names the file locked. A log this program may not write is opened read only, without
// the lock: no writer without write access can be appending to it. False when the log
// must be left alone: it cannot be opened, a writer kept the lock through every retry,
// or it was replaced or removed meanwhile. Closing the file releases the lock.
bool OpenForLastLook(SharedFile& log, std::string_view path) {
  if (SharedOpen(log, path)) {
    if (SharedLock(log, 0, 0) != dos::kOk) {
      SharedClose(log);
      return false;
    }
  } else if (SharedLastError != dos::kAccessDenied ||
             !SharedOpenMode(log, path, platform::kOpenReadOnly)) {
    return false;
  }
  bool same = false;
  if (Host().SameFile(log.Handle, path, same) != dos::kOk || !same) {
    SharedClose(log);
    return false;
  }
  return true;
}

// Appends bytes range of from to to.
platform::Status CopyRange(platform::FileHandle from, platform::FileHandle to, ByteRange range) {
  platform::Platform& host = Host();
  if (platform::Status status = host.Seek(from, range.Start); !status.Ok()) return status;
  std::array<char, 4096> buffer{};
  std::int64_t left = range.End - range.Start;
  while (left > 0) {
    const auto want = static_cast<std::uint32_t>(
        left < static_cast<std::int64_t>(buffer.size()) ? left : buffer.size());
    std::uint32_t got = 0;
    if (platform::Status status = host.Read(from, buffer.data(), want, got); !status.Ok()) return status;
    if (got == 0 || got > want) return dos::kReadFault;
    std::uint32_t written = 0;
    if (platform::Status status = host.Write(to, buffer.data(), got, written); !status.Ok()) return status;
    if (written != got) return dos::kDiskFull;
    left -= got;
  }
  return dos::kOk;
}

// Writes the kept ranges of log into a new file beside it, which takes the log's owner
// (as far as it may, on its own descriptor: TakeOwnerOf), flushed to disk, and swaps it
// in for the log at path in one step, then flushes the folder. On any failure the new
// file is removed, the log is untouched and the result is that failure.
platform::Status ReplaceLog(std::string_view path, platform::FileHandle log, const std::vector<ByteRange>& kept) {
  platform::Platform& host = Host();
  const Text temp = Cat({path, ".new"});
  platform::FileHandle out = platform::kNoFile;
  platform::Status status = host.CreateNew(temp, out);
  if (status == dos::kFileExists) {
    // Left by a run that ended while it was replacing the log: never swapped in.
    if (platform::Status deleted = host.Delete(temp); !deleted.Ok()) return deleted;
    status = host.CreateNew(temp, out);
  }
  if (!status.Ok()) return status;
  for (const ByteRange& range : kept) {
    if (status.Ok() && range.End > range.Start) status = CopyRange(log, out, range);
  }
  if (status.Ok()) status = host.TakeOwnerOf(out, log);
  if (status.Ok()) status = host.Sync(out);
  status = platform::FirstFailure(status, host.Close(out));
  if (status.Ok()) status = host.Replace(temp, path);
  if (!status.Ok()) {
    static_cast<void>(host.Delete(temp));
    return status;
  }
  static_cast<void>(host.SyncDirectory(DirectoryOf(path)));
  return dos::kOk;
}

// The largest log shortened in place: it is read whole into memory for it.
constexpr std::int64_t kMostShortenedInPlace = std::int64_t{64} << 20;
// Writes never cross a boundary of this size, so that none is cut in two by the
// process's end (the kernel ends a write between pages, not inside one).
constexpr std::int64_t kWritePiece = 4096;

// The log's bytes as this run knows them: what it read, changed as it writes.
struct InPlaceLog {
  platform::FileHandle Handle = platform::kNoFile;
  std::string Bytes;
};

// Writes text at offset of the log, piece by piece: in file order, or from the last
// piece back to the first.
bool WriteInPlace(InPlaceLog& log, std::int64_t offset, std::string_view text, bool backwards = false) {
  std::vector<std::int64_t> cuts{offset};  // where each piece begins, then the end
  const auto end = offset + static_cast<std::int64_t>(text.size());
  for (std::int64_t at = (offset / kWritePiece + 1) * kWritePiece; at < end; at += kWritePiece) {
    cuts.push_back(at);
  }
  cuts.push_back(end);
  platform::Platform& host = Host();
  const std::size_t pieces = cuts.size() - 1;
  for (std::size_t n = 0; n < pieces; ++n) {
    const std::size_t piece = backwards ? pieces - 1 - n : n;
    const std::int64_t at = cuts[piece];
    const auto count = static_cast<std::size_t>(cuts[piece + 1] - at);
    const std::string_view bytes = text.substr(static_cast<std::size_t>(at - offset), count);
    std::uint32_t written = 0;
    if (host.Seek(log.Handle, at) != dos::kOk ||
        host.Write(log.Handle, bytes.data(), static_cast<std::uint32_t>(count), written) != dos::kOk ||
        written != count) {
      return false;
    }
    log.Bytes.replace(static_cast<std::size_t>(at), count, bytes);
  }
  return true;
}

// Moves a line to offset to, a place that does not overlap its own: line feeds first,
// then the line from its last piece back to its first. Cut short by a crash where the
// line crosses a page, the place holds the head of what was there before, or empty
// lines and the line's tail: no whole line, never one made of two.
bool MoveLine(InPlaceLog& log, std::int64_t to, const std::string& line) {
  return WriteInPlace(log, to, std::string(line.size(), '\n')) && WriteInPlace(log, to, line, true);
}

// The end of the line that starts at start, at most end: past its line end (a line
// feed, a carriage return, or the two together).
std::int64_t LineEndFrom(const std::string& bytes, std::int64_t start, std::int64_t end) {
  auto byte = [&](std::int64_t at) { return bytes[static_cast<std::size_t>(at)]; };
  std::int64_t at = start;
  while (at < end && byte(at) != '\n' && byte(at) != '\r') ++at;
  if (at < end && byte(at) == '\r') ++at;
  if (at < end && byte(at) == '\n') ++at;
  return at;
}

// Shortens the log in place to the header and the kept ranges after it: for a disk too
// full for a new file. Lines move up, one after the other, to where the last one moved
// ended. A line moves only by its own length or more, so that its new place never
// overlaps its old one: a run that ends part-way then leaves every line whole in one
// place or the other, and at worst some twice (those faxes come round again). A line
// that cannot move that far stays where it is, the gap before it filled with line
// feeds (empty lines, which the pass passes over). Then the file is cut after the last
// line. False when a step failed: the log then still holds every kept line, some
// perhaps twice.
bool ShortenInPlace(platform::FileHandle handle, std::int64_t size, const std::vector<ByteRange>& kept) {
  if (size > kMostShortenedInPlace) return false;
  platform::Platform& host = Host();
  InPlaceLog log{handle, std::string(static_cast<std::size_t>(size), '\0')};
  std::uint32_t got = 0;
  if (host.Seek(handle, 0) != dos::kOk ||
      host.Read(handle, log.Bytes.data(), static_cast<std::uint32_t>(size), got) != dos::kOk ||
      got != size) {
    return false;
  }
  std::int64_t to = kept.front().End;  // the header stays where it is
  for (std::size_t i = 1; i < kept.size(); ++i) {
    for (std::int64_t from = kept[i].Start; from < kept[i].End;) {
      const std::int64_t end = LineEndFrom(log.Bytes, from, kept[i].End);
      const std::int64_t length = end - from;
      if (from - to >= length) {
        const std::string line =
            log.Bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
        if (!MoveLine(log, to, line)) return false;
        to += length;
      } else {
        if (from > to && !WriteInPlace(log, to, std::string(static_cast<std::size_t>(from - to), '\n'))) {
          return false;
        }
        to = end;
      }
      from = end;
    }
  }
  if (to == size) return true;
  // Until the cut, what follows the last line is what was there: its first line,
  // likely a piece of one, becomes empty lines, so the pass never reads a piece.
  const std::int64_t rest = LineEndFrom(log.Bytes, to, size);
  if (!WriteInPlace(log, to, std::string(static_cast<std::size_t>(rest - to), '\n'))) return false;
  return host.Sync(handle) == dos::kOk && host.Truncate(handle, to) == dos::kOk &&
         host.Sync(handle) == dos::kOk;
}

}  // namespace

void HoldLog(LogHold& hold, std::string_view path) {
  for (int tries = 0; tries < kHoldTries; ++tries) {
    if (!SharedOpenMode(hold.File, path, platform::kOpenReadOnly)) return;
    if (Host().WaitForSoleUse(hold.File.Handle) != dos::kOk) return;
    bool same = false;
    if (Host().SameFile(hold.File.Handle, path, same) != dos::kOk || same) return;
    SharedClose(hold.File);  // replaced or erased while this run waited: hold the log there is now
  }
}

void ReleaseLog(LogHold& hold) { SharedClose(hold.File); }

bool NothingFollows(std::string_view path, std::int64_t end) {
  SharedFile log;
  if (!OpenForLastLook(log, path)) return false;
  std::int64_t size = 0;
  return Host().FileSize(log.Handle, size) == dos::kOk && size == end;
}

void NoteFailed(Unhandled& unhandled, ByteRange line) {
  std::vector<ByteRange>& failed = unhandled.Failed;
  if (!failed.empty() && failed.back().End == line.Start) {
    failed.back().End = line.End;
  } else {
    failed.push_back(line);
  }
}

platform::Status KeepOnlyUnhandled(std::string_view path, const Unhandled& unhandled) {
  SharedFile log;
  if (!OpenForLastLook(log, path)) return log.Failure;
  std::int64_t size = 0;
  if (platform::Status status = Host().FileSize(log.Handle, size); !status.Ok()) return status;
  if (size < unhandled.From) return dos::kOk;
  if (unhandled.Failed.empty() && unhandled.From == size) return Host().Delete(path);
  std::vector<ByteRange> kept;
  kept.reserve(unhandled.Failed.size() + 2);
  kept.push_back({0, unhandled.HeaderEnd});
  kept.insert(kept.end(), unhandled.Failed.begin(), unhandled.Failed.end());
  kept.push_back({unhandled.From, size});
  std::int64_t keptBytes = 0;
  for (const ByteRange& range : kept) keptBytes += range.End - range.Start;
  if (keptBytes == size) return dos::kOk;
  const platform::Status replaced = ReplaceLog(path, log.Handle, kept);
  if (replaced.Ok() || ShortenInPlace(log.Handle, size, kept)) return dos::kOk;
  return replaced;
}

}  // namespace tarnwell
