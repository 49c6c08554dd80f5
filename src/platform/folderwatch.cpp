// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/folderwatch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/hostpath.h"

namespace tarnwell::platform {
namespace {

bool LocalFileSystem(const char* path) {
  struct statfs fs {};
  if (::statfs(path, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
  }
}

}  // namespace

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t FolderWatch::SearchBegins(const std::string& dir) {
  // What came before the search is of no interest, but it tells whether a folder
  // watched was moved away or removed meanwhile.
  if (fd_ >= 0) Drain();
  Folder* watched = Find(dir);
  if (watched == nullptr || watched->wd < 0) watched = Watch(dir, watched);
  if (watched == nullptr) return 0;
  watched->created.clear();
  watched->complete = true;
  watched->lastSearch = ++searches_;
  return watched->lastSearch;
}

void FolderWatch::SearchFailed(const std::string& dir) {
  if (Folder* watched = Find(dir)) watched->complete = false;
}

FolderWatch::Answer FolderWatch::CreatedSinceSearch(const std::string& dir, std::string_view name,
                                                    std::uint64_t search) {
  Folder* watched = Find(dir);
  if (watched == nullptr || !watched->complete || search == 0 || watched->lastSearch != search) {
    return Answer::Unknown;
  }
  Drain();
  if (!watched->complete) return Answer::Unknown;
  for (const std::string& created : watched->created) {
    if (EqualsIgnoreAsciiCase(created, name)) return Answer::Created;
  }
  return Answer::NotCreated;
}

FolderWatch::Folder* FolderWatch::Find(const std::string& dir) {
  for (Folder& f : folders_) {
    if (f.path == dir) return &f;
  }
  return nullptr;
}

FolderWatch::Folder* FolderWatch::Watch(const std::string& dir, Folder* known) {
  if (failed_) return nullptr;
  if (fd_ < 0) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      failed_ = true;
      return nullptr;
    }
  }
  const char* path = dir.empty() ? "." : dir.c_str();
  if (!LocalFileSystem(path)) return nullptr;
  const int wd = ::inotify_add_watch(
      fd_, path, IN_CREATE | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
  if (wd < 0) return nullptr;
  if (known == nullptr) known = FreeSlot();
  known->path = dir;
  known->wd = wd;
  known->complete = false;
  known->created.clear();
  return known;
}

// A place for one more folder: a new one while there are few, else the one searched
// longest ago, whose watch is given up.
FolderWatch::Folder* FolderWatch::FreeSlot() {
  if (folders_.size() < kMostFolders) {
    folders_.emplace_back();
    return &folders_.back();
  }
  Folder* oldest = &folders_.front();
  for (Folder& f : folders_) {
    if (f.lastSearch < oldest->lastSearch) oldest = &f;
  }
  if (oldest->wd >= 0) static_cast<void>(::inotify_rm_watch(fd_, oldest->wd));
  oldest->wd = -1;
  return oldest;
}

// Reads every notification waiting. A read hands over as many as fit, so one that left
// room for the longest has taken them all.
void FolderWatch::Drain() {
  constexpr ssize_t kLongest = sizeof(inotify_event) + NAME_MAX + 1;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      Note(*event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (n <= static_cast<ssize_t>(sizeof buffer) - kLongest) return;
  }
}

void FolderWatch::Note(const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    for (Folder& f : folders_) f.complete = false;
    return;
  }
  // Two paths of one folder share its watch: each of them is told.
  for (Folder& f : folders_) {
    if (f.wd != event.wd) continue;
    if ((event.mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) != 0) {
      // The folder was moved away or is gone: what its path names now is watched
      // afresh at its next search.
      if ((event.mask & IN_MOVE_SELF) != 0) static_cast<void>(::inotify_rm_watch(fd_, f.wd));
      f.wd = -1;
      f.complete = false;
    } else if (f.complete && event.len > 0) {
      if (f.created.size() >= kMostNames) {
        f.complete = false;
        f.created.clear();
      } else {
        f.created.emplace_back(event.name);
      }
    }
  }
}

}  // namespace tarnwell::platform
