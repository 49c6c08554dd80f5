// SPDX-License-Identifier: GPL-2.0-or-later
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
platform::Status CopyRange(platform::FileHandle from, platform::FileHandle to, ByteRange range) {
  platform::Platform& host = Host();
  if (platform::Status status = host.Seek(from, range.Start); !status.Ok()) return status;
  std::array<char, 4096> buffer{};
  std::int64_t left = range.End - range.Start;
  while (left > 0) {
    const auto want = static_cast<std::uint32_t>(
        left < static_cast<std::int64_t>(buffer.size()) ? left : buffer.size());
    std::uint32_t got = 0;
    if (platform::Status status = host.Read(from, buffer.data(), want, got); !status.Ok())
      return status;
    if (got == 0 || got > want) return dos::kReadFault;
    std::uint32_t written = 0;
    if (platform::Status status = host.Write(to, buffer.data(), got, written); !status.Ok())
      return status;
    if (written != got) return dos::kDiskFull;
    left -= got;
  }
  return dos::kOk;
}

// Writes the kept ranges of log into a new file beside it, which takes the log's owner
// (as far as it may, on its own descriptor: TakeOwnerOf), flushed to disk, and swaps it
// in for the log at path in one step, then flushes the folder. On any failure the new
// file is removed, the log is untouched and the result is that failure.
platform::Status ReplaceLog(std::string_view path, platform::FileHandle log,
                            const std::vector<ByteRange>& kept) {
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

platform::Status CanKeepOnlyUnhandled(std::string_view path) {
  SharedFile log;
  // A log that opens for writing can be cut in place; one that does not may still be
  // erased or replaced, where its folder allows.
  if (SharedOpen(log, path)) return dos::kOk;
  return Host().MayRemove(path);
}

platform::Status KeepOnlyUnhandled(std::string_view path, const Unhandled& unhandled) {
  SharedFile log;
  bool writable = false;
  if (!OpenForLastLook(log, path, writable))
    return log.Failure.Ok() ? platform::Status(dos::kAccessDenied) : log.Failure;
  std::int64_t size = 0;
  if (platform::Status status = Host().FileSize(log.Handle, size); !status.Ok()) return status;
  // Shorter than what was read: another program cut it, and what it holds is unknown.
  if (size < unhandled.From) return dos::kReadFault;
  std::vector<ByteRange> kept;
  kept.reserve(unhandled.Failed.size() + 2);
  kept.push_back({0, unhandled.HeaderEnd});
  kept.insert(kept.end(), unhandled.Failed.begin(), unhandled.Failed.end());
  kept.push_back({unhandled.From, size});
  platform::Status failed;
  if (unhandled.Failed.empty() && unhandled.From == size) {
    // Erased, the log is gone for good only once its folder is on the disk too: a power
    // cut before would bring back every fax of the run.
    failed = Host().Delete(path);
    if (failed.Ok()) return Host().SyncDirectory(DirectoryOf(path));
  } else {
    std::int64_t keptBytes = 0;
    for (const ByteRange& range : kept) keptBytes += range.End - range.Start;
    if (keptBytes == size) return dos::kOk;
    failed = ReplaceLog(path, log.Handle, kept);
    if (failed.Ok()) return failed;
  }
  // The folder refused the erase or the new file, or the disk has no room for one: the
  // log is cut or shortened in place, if it may be written. What failed on the way is
  // mended then, and is not reported.
  if (!writable || !ShortenInPlace(log.Handle, size, kept)) return failed;
  return dos::kOk;
}

}  // namespace tarnwell
