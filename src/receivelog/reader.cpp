#include "receivelog/reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "receivelog/inplace.h"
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
// or it was replaced or removed meanwhile. writable tells which way it was opened.
// Closing the file releases the lock.
bool OpenForLastLook(SharedFile& log, std::string_view path, bool& writable) {
  writable = SharedOpen(log, path);
  if (writable) {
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
bool CopyRange(platform::FileHandle from, platform::FileHandle to, ByteRange range) {
  platform::Platform& host = Host();
  if (host.Seek(from, range.Start) != dos::kOk) return false;
  std::array<char, 4096> buffer{};
  std::int64_t left = range.End - range.Start;
  while (left > 0) {
    const auto want = static_cast<std::uint32_t>(
        left < static_cast<std::int64_t>(buffer.size()) ? left : buffer.size());
    std::uint32_t got = 0;
    if (host.Read(from, buffer.data(), want, got) != dos::kOk || got == 0 || got > want) {
      return false;
    }
    std::uint32_t written = 0;
    if (host.Write(to, buffer.data(), got, written) != dos::kOk || written != got) return false;
    left -= got;
  }
  return true;
}

// Writes the kept ranges of log into a new file beside it, flushed to disk, and swaps
// it in for the log at path in one step, then flushes the folder. On any failure the
// new file is removed, the log is untouched and the result is false.
bool ReplaceLog(std::string_view path, platform::FileHandle log, const std::vector<ByteRange>& kept) {
  platform::Platform& host = Host();
  const Text temp = Cat({path, ".new"});
  platform::FileHandle out = platform::kNoFile;
  std::uint16_t code = host.CreateNew(temp, out);
  if (code == dos::kFileExists) {
    // Left by a run that ended while it was replacing the log: never swapped in.
    if (host.Delete(temp) != dos::kOk) return false;
    code = host.CreateNew(temp, out);
  }
  if (code != dos::kOk) return false;
  bool ok = true;
  for (const ByteRange& range : kept) {
    if (ok && range.End > range.Start && !CopyRange(log, out, range)) ok = false;
  }
  if (ok && host.Sync(out) != dos::kOk) ok = false;
  if (host.Close(out) != dos::kOk) ok = false;
  if (ok && host.Replace(temp, path) != dos::kOk) ok = false;
  if (!ok) {
    static_cast<void>(host.Delete(temp));
    return false;
  }
  static_cast<void>(host.SyncDirectory(DirectoryOf(path)));
  return true;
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
  bool writable = false;
  if (!OpenForLastLook(log, path, writable)) return false;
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

bool CanKeepOnlyUnhandled(std::string_view path) {
  SharedFile log;
  if (!SharedOpen(log, path) && Host().MayRemove(path) != dos::kOk) return false;
  platform::ForgetFailure();  // a log that does not open for writing is no failure here
  return true;
}

bool KeepOnlyUnhandled(std::string_view path, const Unhandled& unhandled) {
  SharedFile log;
  bool writable = false;
  if (!OpenForLastLook(log, path, writable)) return false;
  std::int64_t size = 0;
  if (Host().FileSize(log.Handle, size) != dos::kOk || size < unhandled.From) return false;
  std::vector<ByteRange> kept;
  kept.reserve(unhandled.Failed.size() + 2);
  kept.push_back({0, unhandled.HeaderEnd});
  kept.insert(kept.end(), unhandled.Failed.begin(), unhandled.Failed.end());
  kept.push_back({unhandled.From, size});
  if (unhandled.Failed.empty() && unhandled.From == size) {
    // Erased, the log is gone for good only once its folder is on the disk too: a power
    // cut before would bring back every fax of the run.
    if (EraseFile(path)) return Host().SyncDirectory(DirectoryOf(path)) == dos::kOk;
  } else {
    std::int64_t keptBytes = 0;
    for (const ByteRange& range : kept) keptBytes += range.End - range.Start;
    if (keptBytes == size || ReplaceLog(path, log.Handle, kept)) return true;
  }
  // The folder refused the erase or the new file, or the disk has no room for one: the
  // log is cut or shortened in place, if it may be written. What failed on the way was
  // mended then, and is not reported.
  if (!writable || !ShortenInPlace(log.Handle, size, kept)) return false;
  platform::ForgetFailure();
  return true;
}

}  // namespace tarnwell
