// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerhistory/mailerhistory.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "mailerhistory/historyrecord.h"
#include "mailerhistory/lastcallrecord.h"
#include "msgarea/datetime.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/littleendian.h"
#include "support/sharedfile.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr std::string_view kCallName = "Fax Transmission";

constexpr std::int32_t kHistoryLockLength = 128;

using LastCallRecord = std::array<std::uint8_t, lastcallrecord::kSize>;
using HistoryRecord = std::array<std::uint8_t, historyrecord::kSize>;

// What the updates of this run leave for FlushMailerHistory: the files they wrote
// (one last-call record and one history file a run, the pair of its task) and whether
// a name was created in the folder.
struct FlushState {
  platform::Status SyncFailure;  // the first flush that failed
  bool CreatedFile = false;
  ShortString<128> Folder;
  ShortString<128> LastCall;
  ShortString<128> History;
};
FlushState Pending;

// A length byte and the characters; the bytes after the text keep their values.
void PutText(std::uint8_t* at, std::size_t capacity, std::string_view text) {
  std::size_t length = text.size() < capacity ? text.size() : capacity;
  at[0] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) at[1 + i] = static_cast<std::uint8_t>(text[i]);
}

// The text of a length-prefixed field, its length byte trusted no further than the
// field's capacity.
std::string_view GetText(const std::uint8_t* at, std::size_t capacity) {
  std::size_t length = at[0] < capacity ? at[0] : capacity;
  return {reinterpret_cast<const char*>(at + 1), length};
}

void PutAddress(std::uint8_t* at, const NetAddress& address) {
  StoreLe16(at, address.Zone);
  StoreLe16(at + 2, address.Net);
  StoreLe16(at + 4, address.Node);
  StoreLe16(at + 6, address.Point);
}

void Increment16(std::uint8_t* at) { StoreLe16(at, static_cast<std::uint16_t>(LoadLe16(at) + 1)); }

// count characters from the 1-based position start; what lies beyond the text is
// left out.
std::string_view Piece(std::string_view text, std::size_t start, std::size_t count) {
  if (start > text.size()) return {};
  return text.substr(start - 1, count);
}

// The number TextToInt16 leaves, whether or not the text converted.
std::uint16_t NumberLeft(std::string_view text) {
  std::int16_t value = 0;
  static_cast<void>(TextToInt16(text, value));
  return static_cast<std::uint16_t>(value);
}

struct TaskChoice {
  std::uint16_t Number = 0;  // 0 when TASK is missing, empty or not a number
  bool OwnFiles = false;     // per-task file pair
};

TaskChoice ChooseTask() {
  TaskChoice choice;
  std::string text;
  if (!platform::Current().GetEnvironment("TASK", text) || text.empty()) return choice;
  std::int16_t value = 0;
  if (!TextToInt16(text, value)) return choice;
  choice.Number = static_cast<std::uint16_t>(value);
  // Only the low byte names a task: 256 is no task.
  choice.OwnFiles = TheSettings.UseMlHistory && (choice.Number & 0xFF) != 0;
  return choice;
}

DateTimeParts CallTime(const FaxLogEntry& entry) {
  platform::LocalDateTime now = platform::Current().Now();
  DateTimeParts parts;
  parts.Year = now.Year;
  parts.Second = now.Second;
  parts.Month = NumberLeft(Piece(entry.FaxDate, 1, 2));
  parts.Day = NumberLeft(Piece(entry.FaxDate, 4, 2));
  parts.Hour = NumberLeft(Piece(entry.FaxTime, 1, 2));
  parts.Minute = NumberLeft(Piece(entry.FaxTime, 4, 2));
  return parts;
}

void PutCallTime(std::uint8_t* at, const DateTimeParts& time) {
  StoreLe16(at, time.Year);
  StoreLe16(at + 2, time.Month);
  StoreLe16(at + 4, time.Day);
  StoreLe16(at + 6, time.Hour);
  StoreLe16(at + 8, time.Minute);
  StoreLe16(at + 10, time.Second);
}

[[noreturn]] void Fatal(std::string_view what, std::string_view path,
                        const platform::Status& why = {}) {
  StopRun(Cat({"ERROR: cannot ", what, ": ", path}), kDownLineCapital, 1, Marker::Tight, why);
}

// The history file's size rounded down to whole records: where the next record goes.
std::int32_t AppendPosition(const SharedFile& history, std::string_view path) {
  std::int64_t size = 0;
  if (platform::Status status = platform::Current().FileSize(history.Handle, size); !status.Ok()) {
    RuntimeError(status);
  }
  const std::int64_t append = size / historyrecord::kSize * historyrecord::kSize;
  if (append > std::numeric_limits<std::int32_t>::max()) Fatal("position", path);
  return static_cast<std::int32_t>(append);
}

void ReportCreating(std::string_view path) { Report(Cat({"Creating: ", path})); }

// Opens the named file again and flushes it to disk: a flush covers the file's data
// whichever descriptor wrote it. A file that cannot be opened counts as a failed flush.
void SyncFile(std::string_view path) {
  SharedFile file;
  platform::Status synced = SharedOpenMode(file, path, platform::kOpenReadOnly)
                                ? platform::Current().Sync(file.Handle)
                                : file.Failure;
  if (!synced.Ok() && Pending.SyncFailure.Ok()) Pending.SyncFailure = std::move(synced);
  SharedClose(file);
}

// Closes the file; its data is flushed by FlushMailerHistory, once for all the updates
// of the run. Should the update write another file than the one noted in its place
// (another task's pair), the one noted is flushed first.
void CloseForFlush(SharedFile& file, ShortString<128>& noted) {
  SharedClose(file);
  if (noted == file.Name) return;
  if (!noted.empty()) SyncFile(noted);
  noted = file.Name;
}

void NoteCreated() {
  Pending.CreatedFile = true;
  Pending.Folder = TheSettings.FdPath;
}

// Opens the file, or creates it when it is missing (and says so first); the mailer or
// another instance may create it at the same moment. Stops the run when neither
// works. True when this call created the file.
bool OpenOrCreateFile(SharedFile& file, std::string_view path, std::string_view createFailure) {
  std::uint16_t code = dos::kOk;
  switch (SharedOpenOrCreate(file, path, code, ReportCreating)) {
    case OpenOrCreate::Opened: return false;
    case OpenOrCreate::Created: NoteCreated(); return true;
    case OpenOrCreate::OpenFailed: Fatal("open", path, file.Failure);
    case OpenOrCreate::CreateFailed: Fatal(createFailure, path, file.Failure);
  }
  return false;
}

// The ranges this writer locks. The report of a failed lock or unlock is worded after
// the range: no blank after the console's marker for the history file's start record;
// "cannot to lock" in the activity log for the last-call record, and "cannot to
// unlock" for the history record.
enum class LockedRange : std::uint8_t { LastCall, HistoryStart, HistoryRecord };

// A lock or unlock that failed is reported, and the run goes on.
void ReportLockFailure(const platform::Status& status, LockedRange range, bool unlock,
                       std::string_view path) {
  if (status.Ok()) return;
  const std::string_view verb = unlock ? "unlock" : "lock";
  const bool to = range == LockedRange::LastCall || (range == LockedRange::HistoryRecord && unlock);
  const Marker marker = range == LockedRange::HistoryStart ? Marker::Tight : Marker::Spaced;
  ReportError(Cat({"ERROR: cannot ", verb, ": ", path}),
              Cat({"ERROR: cannot ", to ? "to " : "", verb, ": ", path}), marker, status);
}

void UnlockHistoryRecord(SharedFile& history, std::int32_t position, std::string_view path) {
  ReportLockFailure(SharedUnlock(history, position, kHistoryLockLength), LockedRange::HistoryRecord,
                    true, path);
}

// The pair of files the run writes: its task's own, or the shared pair.
struct HistoryFiles {
  ShortString<128> History;
  ShortString<128> LastCall;
};

HistoryFiles ChooseFiles(const TaskChoice& task) {
  HistoryFiles files;
  if (task.OwnFiles) {
    Text n = IntToText(task.Number);
    files.History = Cat({TheSettings.FdPath, "INB", n, ".HIS"});
    files.LastCall = Cat({TheSettings.FdPath, "LASTC", n, ".FD"});
  } else {
    files.History = Cat({TheSettings.FdPath, "INBOUND.HIS"});
    files.LastCall = Cat({TheSettings.FdPath, "LASTCALL.FD"});
  }
  return files;
}

// A history file this run created starts with a record that holds only the call time.
// When that record cannot be written (a full disk), the file, empty and this run's own,
// goes again while its start is still locked, so that the next run creates it whole
// instead of finding an empty file to append to.
void WriteStartRecord(SharedFile& history, std::string_view path, const DateTimeParts& callTime) {
  HistoryRecord start{};
  PutCallTime(&start[historyrecord::kTime], callTime);
  ReportLockFailure(SharedLock(history, 0, historyrecord::kSize), LockedRange::HistoryStart, false,
                    path);
  if (!SharedWrite(history, start.data(), historyrecord::kSize)) {
    const platform::Status why = history.Failure;
    static_cast<void>(EraseFile(path));
    SharedClose(history);
    Fatal("write", path, why);
  }
  ReportLockFailure(SharedUnlock(history, 0, historyrecord::kSize), LockedRange::HistoryStart, true,
                    path);
}

// The call in the last-call record (which counts it) and in its history record, which
// copies its texts from the last-call record.
void FillRecords(const FaxLogEntry& entry, const TaskChoice& task, const DateTimeParts& callTime,
                 LastCallRecord& record, HistoryRecord& call) {
  namespace lc = lastcallrecord;
  namespace hi = historyrecord;
  PutText(&record[lc::kSystemName], lc::kSystemNameCapacity, kCallName);
  PutText(&record[lc::kRemoteId], lc::kRemoteIdCapacity, entry.RemoteId);
  PutAddress(&record[lc::kAddress], TheSettings.Address);
  StoreLe32(&record[lc::kTime], static_cast<std::uint32_t>(UnixSeconds(callTime)));
  Increment16(&record[lc::kCounterA]);
  Increment16(&record[lc::kCounterB]);
  Increment16(&record[lc::kCounterC]);
  StoreLe32(&record[lc::kTotal],
            LoadLe32(&record[lc::kTotal]) + static_cast<std::uint32_t>(entry.FileSize));

  PutCallTime(&call[hi::kTime], callTime);
  PutAddress(&call[hi::kAddress], TheSettings.Address);
  PutText(&call[hi::kSystemName], hi::kSystemNameCapacity,
          GetText(&record[lc::kSystemName], lc::kSystemNameCapacity));
  PutText(&call[hi::kRemoteId], hi::kRemoteIdCapacity,
          GetText(&record[lc::kRemoteId], lc::kRemoteIdCapacity));
  call[hi::kTask] = static_cast<std::uint8_t>(task.Number & 0xFF);
  StoreLe16(&call[hi::kTransferTime], NumberLeft(entry.TransferTime));
  StoreLe32(&call[hi::kFileSize], static_cast<std::uint32_t>(entry.FileSize));
}

// Locks the place at the end of the history file where the next record goes, and
// leaves the file positioned there; returns that position. The end is looked at again
// once its lock is granted: when another writer appended meanwhile, the lock moves to
// the new end, so two writers never share one offset. A lock that could not be had is
// not waited for again: the record then goes at the end as it stands after that one
// wait.
std::int32_t LockAppendPosition(SharedFile& history, std::string_view path) {
  std::int32_t position = AppendPosition(history, path);
  for (bool moved = true; moved;) {
    if (!SharedSeek(history, position)) Fatal("position", path);
    const platform::Status locked = SharedLock(history, position, kHistoryLockLength);
    ReportLockFailure(locked, LockedRange::HistoryRecord, false, path);
    const std::int32_t end = AppendPosition(history, path);
    moved = end != position;
    if (!moved) break;
    if (locked.Ok()) UnlockHistoryRecord(history, position, path);
    position = end;
    if (!locked.Ok()) {
      if (!SharedSeek(history, position)) Fatal("position", path);
      break;
    }
  }
  return position;
}

// The size of the file open in file, or a run-time error as AppendPosition gives.
std::int64_t SizeOf(const SharedFile& file) {
  std::int64_t size = 0;
  if (platform::Status status = platform::Current().FileSize(file.Handle, size); !status.Ok()) {
    RuntimeError(status);
  }
  return size;
}

// Stops the run as OpenOrCreateFile would when the file neither opens nor could be
// created: there but not opening, or missing, with a folder that does not take it or a
// directory of its name in the way. A file another instance creates meanwhile is fine.
// The size of the file that opened, or -1 when it is still to be created.
std::int64_t CheckOpensOrCreates(std::string_view path, std::string_view createFailure) {
  SharedFile file;
  if (SharedOpen(file, path)) return SizeOf(file);
  if (FileExists(path)) {
    if (SharedOpen(file, path)) return SizeOf(file);
    Fatal("open", path, file.Failure);
  }
  std::uint8_t attributes = 0;
  platform::Platform& host = platform::Current();
  const bool directory =
      host.GetAttributes(path, attributes).Ok() && (attributes & platform::kAttrDirectory) != 0;
  // A folder in the way is what its open found; else why the folder takes no file.
  const platform::Status refused = directory ? file.Failure : host.MayCreateIn(DirectoryOf(path));
  if (directory || !refused.Ok()) {
    ReportCreating(path);
    Fatal(createFailure, path, refused);
  }
  return -1;
}

}  // namespace

void CheckMailerFiles() {
  const HistoryFiles files = ChooseFiles(ChooseTask());
  // A last-call file that holds something, but less than a record, stops the update
  // before either file changes.
  const std::int64_t lastCall = CheckOpensOrCreates(files.LastCall, "create");
  if (lastCall > 0 && lastCall < lastcallrecord::kSize) Fatal("read", files.LastCall);
  const std::int64_t history = CheckOpensOrCreates(files.History, "open");
  if (history / historyrecord::kSize * historyrecord::kSize >
      std::numeric_limits<std::int32_t>::max()) {
    Fatal("position", files.History);
  }
}

void UpdateMailerHistory(const FaxLogEntry& entry) {
  const TaskChoice task = ChooseTask();
  const HistoryFiles files = ChooseFiles(task);
  const DateTimeParts callTime = CallTime(entry);

  SharedFile lastCall;
  static_cast<void>(OpenOrCreateFile(lastCall, files.LastCall, "create"));

  // The record is locked before it is read and stays locked through its rewrite, so an
  // instance on another line cannot rewrite it from the same old counts meanwhile.
  ReportLockFailure(SharedLock(lastCall, 0, lastcallrecord::kSize), LockedRange::LastCall, false,
                    files.LastCall);

  // An empty file (one just created, above all) is a record of zeros; anything else
  // short of 224 bytes stops the run before either file is changed.
  LastCallRecord record{};
  std::uint16_t got = 0;
  bool readOk = SharedRead(lastCall, record.data(), lastcallrecord::kSize, got);
  bool empty = readOk && got == 0;
  if (got != lastcallrecord::kSize && !empty) {
    Fatal("read", files.LastCall, readOk ? platform::Status() : lastCall.Failure);
  }
  if (!SharedSeek(lastCall, 0)) Fatal("position", files.LastCall);

  SharedFile history;
  if (OpenOrCreateFile(history, files.History, "open")) {
    WriteStartRecord(history, files.History, callTime);
  }

  // The last-call record first: the history record copies its texts from it.
  HistoryRecord call{};
  FillRecords(entry, task, callTime, record, call);

  if (!SharedWrite(lastCall, record.data(), lastcallrecord::kSize))
    Fatal("write", files.LastCall, lastCall.Failure);
  ReportLockFailure(SharedUnlock(lastCall, 0, lastcallrecord::kSize), LockedRange::LastCall, true,
                    files.LastCall);
  CloseForFlush(lastCall, Pending.LastCall);

  // The record goes at the end, where a broken record is overwritten.
  const std::int32_t position = LockAppendPosition(history, files.History);
  if (!SharedWrite(history, call.data(), historyrecord::kSize))
    Fatal("write", files.History, history.Failure);
  UnlockHistoryRecord(history, position, files.History);
  CloseForFlush(history, Pending.History);
}

bool FlushMailerHistory(platform::Status* why) {
  if (!Pending.LastCall.empty()) SyncFile(Pending.LastCall);
  if (!Pending.History.empty()) SyncFile(Pending.History);
  platform::Status failure = Pending.SyncFailure;
  if (Pending.CreatedFile)
    failure = platform::FirstFailure(failure, platform::Current().SyncDirectory(Pending.Folder));
  Pending = FlushState{};
  if (why != nullptr) *why = failure;
  return failure.Ok();
}

}  // namespace tarnwell
