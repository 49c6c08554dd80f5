// SPDX-License-Identifier: GPL-2.0-or-later
#include "receivelog/inplace.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/doserror.h"

namespace tarnwell {
namespace {

platform::Platform& Host() { return platform::Current(); }

// The largest log shortened in place: it is read whole into memory for it.
constexpr std::int64_t kMostShortenedInPlace = std::int64_t{64} << 20;
// The unit in which the kernel writes a file's data back to the disk: a moved line
// never crosses a boundary of this size in its new place.
constexpr std::int64_t kPage = 4096;

std::size_t At(std::int64_t offset) { return static_cast<std::size_t>(offset); }

// The log's bytes as this run knows them: what it read, changed as it writes.
struct InPlaceLog {
  platform::FileHandle Handle = platform::kNoFile;
  std::string Bytes;
};

// Writes text at offset at in one call. Bytes follows what reached the file, the part a
// failed write got there included; reached is where that part ends.
bool WriteAt(InPlaceLog& log, std::int64_t at, std::string_view text, std::int64_t& reached) {
  std::uint32_t written = 0;
  std::uint16_t code = Host().Seek(log.Handle, at);
  if (code == dos::kOk) {
    code = Host().Write(log.Handle, text.data(), static_cast<std::uint32_t>(text.size()), written);
  }
  written = std::min<std::uint32_t>(written, static_cast<std::uint32_t>(text.size()));
  log.Bytes.replace(At(at), written, text.substr(0, written));
  reached = at + written;
  return code == dos::kOk && written == text.size();
}

bool WriteAt(InPlaceLog& log, std::int64_t at, std::string_view text) {
  std::int64_t reached = 0;
  return WriteAt(log, at, text, reached);
}

bool Flush(const InPlaceLog& log) { return Host().Sync(log.Handle) == dos::kOk; }

// Puts the bytes [at, reached) of a write that failed part-way back as they were (old
// holds them from at on), and flushes them. The bytes past reached never changed.
bool PutBack(InPlaceLog& log, std::int64_t at, std::int64_t reached, std::string_view old) {
  if (reached <= at) return true;
  return WriteAt(log, at, old.substr(0, At(reached - at))) && Flush(log);
}

std::string LineFeeds(std::int64_t count) { return std::string(At(count), '\n'); }

// The end of the line that starts at start, at most end: past its line end (a line
// feed, a carriage return, or the two together).
std::int64_t LineEndFrom(const std::string& bytes, std::int64_t start, std::int64_t end) {
  auto byte = [&](std::int64_t at) { return bytes[At(at)]; };
  std::int64_t at = start;
  while (at < end && byte(at) != '\n' && byte(at) != '\r') ++at;
  if (at < end && byte(at) == '\r') ++at;
  if (at < end && byte(at) == '\n') ++at;
  return at;
}

// Where the line that holds offset at begins (at itself when a line begins there).
std::int64_t LineStartBefore(const std::string& bytes, std::int64_t at) {
  auto starts = [&](std::int64_t p) {
    if (p == 0) return true;
    const char before = bytes[At(p - 1)];
    return before == '\n' || (before == '\r' && (At(p) >= bytes.size() || bytes[At(p)] != '\n'));
  };
  while (!starts(at)) --at;
  return at;
}

// Turns every handled byte (after the header, in no kept range) into a line feed, in
// one write from the first handled byte to the last, the kept lines between written
// over with themselves; then flushes. A write cut short leaves the handled lines before
// the cut empty; one the cut went through is put back whole, as its end cannot be
// written any more. True when every handled line is gone and flushed.
bool BlankHandled(InPlaceLog& log, const std::vector<ByteRange>& kept) {
  const auto size = static_cast<std::int64_t>(log.Bytes.size());
  std::string blanked = log.Bytes;
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::int64_t at = kept.front().End;
  for (std::size_t i = 1; i <= kept.size(); ++i) {
    const std::int64_t end = i < kept.size() ? kept[i].Start : size;
    if (at < end) {
      std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(at),
                blanked.begin() + static_cast<std::ptrdiff_t>(end), '\n');
      if (first < 0) first = at;
      last = end;
    }
    if (i < kept.size()) at = std::max(at, kept[i].End);
  }
  if (first < 0) return true;
  const std::string before = log.Bytes;
  std::int64_t reached = 0;
  if (WriteAt(log, first, std::string_view(blanked).substr(At(first), At(last - first)), reached)) {
    return Flush(log);
  }
  if (reached > first && reached < last) {
    const std::int64_t start = std::max(LineStartBefore(before, reached), first);
    if (blanked[At(start)] == '\n' && before[At(start)] != '\n') {
      static_cast<void>(PutBack(log, start, reached, std::string_view(before).substr(At(start))));
    }
  }
  return false;
}

// How moving the kept lines up ended.
enum class Moved : std::uint8_t {
  All,      // every line is where it belongs; what follows `to` is line feeds
  Stopped,  // a step failed and was undone: every kept line is in the log once
  Broken,   // a step failed and could not be undone: a line may be in the log twice
};

// Moves the line [from, from + line.size()) to dest, which holds line feeds: the line
// first, flushed, then line feeds over its old place, flushed.
Moved MoveLine(InPlaceLog& log, std::int64_t from, std::int64_t dest, const std::string& line) {
  const auto length = static_cast<std::int64_t>(line.size());
  const std::string empty = LineFeeds(length);
  std::int64_t reached = 0;
  if (!WriteAt(log, dest, line, reached)) {
    return PutBack(log, dest, reached, empty) ? Moved::Stopped : Moved::Broken;
  }
  if (!Flush(log)) return Moved::Broken;
  if (WriteAt(log, from, empty, reached) && Flush(log)) return Moved::All;
  // The old place could not be emptied: it gets the line back, then the new copy goes.
  if (!PutBack(log, from, reached, line)) return Moved::Broken;
  return WriteAt(log, dest, empty) && Flush(log) ? Moved::Stopped : Moved::Broken;
}

// Moves the kept lines after the header up, each to where the one before it ended (or
// to the next page, when it would cross one there), so long as it moves by its own
// length or more; a line that cannot stays where it is. to is where the last line ends.
Moved MoveUp(InPlaceLog& log, const std::vector<ByteRange>& kept, std::int64_t& to) {
  to = kept.front().End;
  for (std::size_t i = 1; i < kept.size(); ++i) {
    for (std::int64_t from = kept[i].Start; from < kept[i].End;) {
      const std::int64_t end = LineEndFrom(log.Bytes, from, kept[i].End);
      const std::int64_t length = end - from;
      std::int64_t dest = to;
      if (dest / kPage != (dest + length - 1) / kPage) dest = (dest / kPage + 1) * kPage;
      if (from - dest >= length) {
        const Moved moved = MoveLine(log, from, dest, log.Bytes.substr(At(from), At(length)));
        if (moved != Moved::All) return moved;
        to = dest + length;
      } else {
        to = end;
      }
      from = end;
    }
  }
  return Moved::All;
}

}  // namespace

bool ShortenInPlace(platform::FileHandle handle, std::int64_t size,
                    const std::vector<ByteRange>& kept) {
  platform::Platform& host = Host();
  bool linesKept = false;
  for (std::size_t i = 1; i < kept.size(); ++i)
    linesKept = linesKept || kept[i].End > kept[i].Start;
  // Nothing kept but the header: one cut.
  if (!linesKept) {
    return host.Truncate(handle, kept.front().End) == dos::kOk && host.Sync(handle) == dos::kOk;
  }
  if (size > kMostShortenedInPlace) return false;
  InPlaceLog log{handle, std::string(At(size), '\0')};
  std::uint32_t got = 0;
  if (host.Seek(handle, 0) != dos::kOk ||
      host.Read(handle, log.Bytes.data(), static_cast<std::uint32_t>(size), got) != dos::kOk ||
      got != size) {
    return false;
  }
  if (!BlankHandled(log, kept)) return false;
  std::int64_t to = 0;
  switch (MoveUp(log, kept, to)) {
    case Moved::All:
      // A cut that fails leaves only line feeds after the last line.
      if (to < size && host.Truncate(handle, to) == dos::kOk) static_cast<void>(host.Sync(handle));
      return true;
    case Moved::Stopped: return true;
    case Moved::Broken: return false;
  }
  return false;
}

}  // namespace tarnwell
