// SPDX-License-Identifier: GPL-2.0-or-later
// The pass's half of the receive log's lock protocol. A pass holds the log for its
// whole run, so that two runs on one log take turns; it takes a last line without a
// line end only when nothing follows it under the writers' lock; and at its end it
// erases the log or replaces it by what is still to be handled, under that lock too,
// so that no line a receiver appends meanwhile is lost. Writers are never held up by
// the hold, only by the short looks and the replacement.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "support/sharedfile.h"

namespace tarnwell {

// Bytes [Start, End) of the log.
struct ByteRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

// This run's hold on the log; released when it is closed or goes out of scope.
struct LogHold {
  SharedFile File;
};

// Waits until no other run is working on the log, then holds it in hold: two runs
// started on one log at the same moment would otherwise both post its faxes. A run that
// waited finds the log as the one before left it: replaced by the faxes still to post,
// or erased. A missing log, or a file system without support, leaves nothing held; the
// pass then goes on as it would without.
void HoldLog(LogHold& hold, std::string_view path);
// Lets the next run waiting for the log begin.
void ReleaseLog(LogHold& hold);

// True when the log at path ends at end, seen under its lock. A last line that runs
// into the end of the file is then whole: a writer that locks the log appends its line
// in one go before it lets the lock go.
[[nodiscard]] bool NothingFollows(std::string_view path, std::int64_t end);

// What of the log is still to be handled: the header lines (bytes before HeaderEnd),
// the lines of failed cover pages (in line order, neighbours merged) and every byte
// from From on, which holds the lines not yet read and those a receiver appended
// meanwhile.
struct Unhandled {
  std::int64_t HeaderEnd = 0;
  std::vector<ByteRange> Failed;
  std::int64_t From = 0;
};

// Adds a failed line to what stays, merged with the one before when they touch.
void NoteFailed(Unhandled& unhandled, ByteRange line);

// Leaves in the log only what is unhandled; with nothing of that left the log is
// erased and its folder flushed to disk. Both happen while the log's lock is held. The
// replacement is written into a new file beside the log, flushed to disk and swapped in
// for it in one step, then the folder is flushed. When the folder refuses the erase or
// the new file, or the disk has no room for one, the log is cut or shortened in place
// (inplace.h), which needs no new space and no more of the folder than the log itself.
// Silent, for it also runs when the console or the activity log has failed. Success
// when the log holds only what is unhandled (or is gone); else the failure that left
// the log still holding every unhandled fax, with its cause, for the caller to explain.
// A failure that a later step mended is no failure.
platform::Status KeepOnlyUnhandled(std::string_view path, const Unhandled& unhandled);

// Success when KeepOnlyUnhandled could do its work on the log at path: the log may be
// written, so cut in place, or its folder lets it be erased or replaced. When neither is
// so, every later run would post the log's faxes again, so the pass asks before its
// first cover page. Else why not.
platform::Status CanKeepOnlyUnhandled(std::string_view path);

}  // namespace tarnwell
