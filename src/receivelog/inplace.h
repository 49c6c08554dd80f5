// SPDX-License-Identifier: GPL-2.0-or-later
// The receive log shortened in place, for when no new file can take its place: the disk
// is too full for one, or the log's folder refuses a new file, a rename or an erase while
// the log itself may still be written. It needs no new space and is made in steps, each
// one write of the log, with a flush to disk between them, so that a kill, a failed
// write or a power cut at any point leaves whole lines (empty lines aside), every line
// still to be handled at least once, and at most one of them twice.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "receivelog/reader.h"

namespace tarnwell {

// Shortens the log open (read and write, locked) on handle, size bytes long, to the
// ranges kept: the first is the header lines, which stay where they are, the others
// hold whole lines, the last one perhaps without its line end.
//
// First every handled line becomes line feeds (empty lines, which a pass passes over),
// in one write, flushed: up to that flush a kill leaves the log as it was, and after it
// no handled fax is in the log any more. Then the kept lines move up behind the header,
// one at a time: the line is written to its new place (never across a 4096-byte page,
// so a page reaches the disk with it whole or without it), flushed, and only then its
// old place becomes line feeds, flushed too. A line that cannot move by its own length
// or more stays where it is. Last the file is cut after the last line and flushed.
//
// A write that fails part-way has the bytes it changed put back, and the shortening
// ends there. True when the log holds the kept lines, each once, and no handled line:
// the first step and its flush succeeded, whether or not every line could move up.
[[nodiscard]] bool ShortenInPlace(platform::FileHandle handle, std::int64_t size,
                                  const std::vector<ByteRange>& kept);

}  // namespace tarnwell
