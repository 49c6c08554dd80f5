// SPDX-License-Identifier: GPL-2.0-or-later
#include "activitylog/activitylog.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/sharedfile.h"
#include "support/strutil.h"

namespace tarnwell {

ActivityLogState ActivityLog;

namespace {

constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
// How many bytes at the end of an existing log are searched for an end-of-file mark.
constexpr std::int64_t kEofMarkWindow = 128;

Text ClockText(const platform::LocalDateTime& t, bool withSeconds) {
  Text text = Cat({TwoDigits(t.Hour), ":", TwoDigits(t.Minute)});
  if (withSeconds) text.Append(Cat({":", TwoDigits(t.Second)}));
  return text;
}

platform::LocalDateTime Clock() { return platform::Current().Now(); }

Text BinkStamp() {
  platform::LocalDateTime t = Clock();
  return Cat({TwoDigits(t.Day), "-", MonthName(t.Month), " ", ClockText(t, true)});
}

// The two-digit year of the stamps below is the year modulo 100 (2026 gives 26).
Text QuickStamp() {
  platform::LocalDateTime t = Clock();
  return Cat({TwoDigits(t.Day), "-", MonthName(t.Month), "-", TwoDigits(t.Year), " ",
              ClockText(t, false)});
}

Text DbridgeStamp() {
  platform::LocalDateTime t = Clock();
  return Cat({TwoDigits(t.Month), "/", TwoDigits(t.Day), "/", TwoDigits(t.Year), " ",
              ClockText(t, false)});
}

Text FdDayStamp() {
  platform::LocalDateTime t = Clock();
  return Cat({kDayNames[t.DayOfWeek % 7], " ", TwoDigits(t.Day), " ", MonthName(t.Month)});
}

void Check(const platform::Status& status) {
  if (!status.Ok()) RuntimeError(status);
}

// Opens the log for appending (or creates it: another instance may create it at the
// same moment), first cutting it at an end-of-file mark among its last bytes so that
// new lines follow the text.
void OpenForAppend(platform::Platform& host, SharedFile& log) {
  std::uint16_t code = dos::kOk;
  if (SharedOpenOrCreate(log, ActivityLog.LogFile, code) != OpenOrCreate::Opened) {
    if (code != dos::kOk) RuntimeError(log.Failure.WithCode(code));
    return;  // created: empty
  }
  const platform::FileHandle file = log.Handle;
  std::int64_t size = 0;
  Check(host.FileSize(file, size));
  std::int64_t tailStart = size > kEofMarkWindow ? size - kEofMarkWindow : 0;
  std::array<char, kEofMarkWindow> tail{};
  std::uint32_t got = 0;
  Check(host.Seek(file, tailStart));
  Check(host.Read(file, tail.data(), static_cast<std::uint32_t>(size - tailStart), got));
  const void* mark = std::memchr(tail.data(), 26, got);
  if (mark != nullptr) {
    size = tailStart + (static_cast<const char*>(mark) - tail.data());
    Check(host.Truncate(file, size));
  }
  Check(host.Seek(file, size));
}

void WriteLines(std::initializer_list<Text> lines) {
  if (ActivityLog.LogFile.empty()) return;
  platform::Platform& host = platform::Current();
  SharedFile log;
  OpenForAppend(host, log);
  for (const Text& line : lines) {
    std::string bytes(line.view());
    bytes += "\r\n";
    std::uint32_t written = 0;
    platform::Status status =
        host.Write(log.Handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    if (status.Ok() && written != bytes.size()) status = dos::kDiskFull;
    Check(status);
  }
  Check(SharedCloseChecked(log));
}

}  // namespace

void LogOpening(LogStyle style) {
  const Text& title = ActivityLog.ProgramTitle;
  switch (style) {
    case LogStyle::FD:
      WriteLines({Text(), Cat({"----------  ", FdDayStamp(), ", ", title})});
      return;
    case LogStyle::BINK:
      WriteLines({Cat({"> ", BinkStamp(), " ", ActivityLog.ProgramName, " ", title})});
      return;
    case LogStyle::QUICK:
      WriteLines({Cat({QuickStamp(), " **************************************************"}),
                  Cat({QuickStamp(), "  ", title})});
      return;
    case LogStyle::DBRIDGE: WriteLines({Cat({DbridgeStamp(), "  ", title})}); return;
  }
  WriteLines({});
}

void LogLine(std::string_view text, LogStyle style) {
  if (ActivityLog.LogFile.empty()) return;
  switch (style) {
    case LogStyle::FD: WriteLines({Cat({"# ", ClockText(Clock(), true), "  ", text})}); return;
    case LogStyle::BINK:
      WriteLines({Cat({"> ", BinkStamp(), " ", ActivityLog.ProgramName, " ", text})});
      return;
    case LogStyle::QUICK: WriteLines({Cat({QuickStamp(), "  ", text})}); return;
    case LogStyle::DBRIDGE: WriteLines({Cat({DbridgeStamp(), "  ", text})}); return;
  }
  WriteLines({});
}

void LogClosing(LogStyle style) {
  Text down = Cat({ActivityLog.ProgramTitle, " Down."});
  LogLine(down, style);
}

}  // namespace tarnwell
