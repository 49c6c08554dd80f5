// SPDX-License-Identifier: GPL-2.0-or-later
// Letter case on Linux, whose names keep it: the program names a file in whatever
// letter case its settings give, as on DOS, and finds it in the one the disk stores.
//
// One rule for every operation of the Linux platform: the path as written first. An
// operation is made on the path as written; only when it finds a name on the way
// missing so is the path looked up in other letter cases, and the operation made again
// on the path as stored (AsWrittenFirst). A name stored as written, the usual case,
// costs no lookup. Where an operation's own question is whether a name is taken in any
// letter case (a create or rename that must not take another file's name), asking it
// is the operation, not a different order.
//
// The lookup asks names by their paths (lstat, opendir), not by the folder rule: it only
// learns how names are spelt, opens no file, reads no file's bytes and writes nothing,
// and neither lstat nor opening a folder waits on a FIFO. What it finds is a spelling;
// the operation then reaches that path by the folder rule, which judges every link on
// the way as it would for a path written so. A link another user planted can at most
// make the lookup choose a spelling that the operation then refuses.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace tarnwell::platform {

// Each component of path that exists is kept as it is stored; the first one that exists
// in no letter case ends the lookup, and it and the rest stay as written. found, when
// given, tells whether the path that comes out names something.
[[nodiscard]] std::string ResolveCase(const std::string& path, bool* found = nullptr);

// The directories of path found in any letter case, its last name kept as written.
[[nodiscard]] std::string ResolveDirectories(const std::string& path);

// What a failed attempt has looked up: the whole path, or only the directories on the
// way (a name about to be created, whose own letter case is the caller's).
enum class LookUp : std::uint8_t { WholePath, Directories };

// Makes attempt(host), a call that returns 0 or an errno, on host as written; when it
// fails for a missing name (ENOENT, ENOTDIR) and host is stored in other letter cases,
// host becomes the stored path and the attempt is made once more. host ends as the path
// tried last; the result is the last attempt's.
template <typename Attempt>
[[nodiscard]] int AsWrittenFirst(std::string& host, Attempt attempt,
                                 LookUp lookUp = LookUp::WholePath) {
  const int err = attempt(host);
  if (err != ENOENT && err != ENOTDIR) return err;
  std::string stored = lookUp == LookUp::WholePath ? ResolveCase(host) : ResolveDirectories(host);
  if (stored == host) return err;
  host = std::move(stored);
  return attempt(host);
}

}  // namespace tarnwell::platform
