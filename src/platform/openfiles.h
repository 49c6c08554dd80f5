// SPDX-License-Identifier: GPL-2.0-or-later
// What the Linux platform keeps for the files it has open: where each one's next read
// or write goes and the host path it was opened on (FilePositions), and the folder each
// file made new was reached through (FolderPins).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell::platform {

// The position of each file this platform opened: where its next read or write goes.
// Reads and writes name it (pread, pwrite), so a seek only notes it down, and the
// kernel's file offset plays no part. The file's host path is kept beside it, for the
// failures of operations on the open file.
class FilePositions {
 public:
  // fd was just opened on hostPath: it stands at its start.
  void Start(int fd, const std::string& hostPath) {
    const auto index = static_cast<std::size_t>(fd);
    if (index >= at_.size()) {
      at_.resize(index + 1, kNotOpen);
      paths_.resize(index + 1);
    }
    at_[index] = 0;
    paths_[index] = hostPath;
  }
  // The host path fd was opened on; "" when this platform has not opened it.
  [[nodiscard]] const std::string& PathOf(int fd) const {
    static const std::string kNone;
    if (fd < 0 || static_cast<std::size_t>(fd) >= at_.size()) return kNone;
    return paths_[static_cast<std::size_t>(fd)];
  }
  void Forget(int fd) {
    if (std::int64_t* at = Of(fd)) *at = kNotOpen;
  }
  // The position of fd, or nullptr when this platform has not opened it.
  [[nodiscard]] std::int64_t* Of(int fd) {
    if (fd < 0 || static_cast<std::size_t>(fd) >= at_.size()) return nullptr;
    std::int64_t& at = at_[static_cast<std::size_t>(fd)];
    return at == kNotOpen ? nullptr : &at;
  }

 private:
  static constexpr std::int64_t kNotOpen = -1;
  std::vector<std::int64_t> at_;
  std::vector<std::string> paths_;
};

// The folder each file made new was reached through, kept open with it: a flush of the
// folder, a rename or a delete in it while the file is open go to that folder, whatever
// its path names meanwhile, so that a run that must undo what it began undoes it where
// it began, even when the folder was swapped for a link since.
class FolderPins {
 public:
  FolderPins() = default;
  FolderPins(const FolderPins&) = delete;
  FolderPins& operator=(const FolderPins&) = delete;
  ~FolderPins();
  // fd, just opened, was reached through dirfd, the folder named folder, which is kept
  // from now on (and closed with fd).
  void Keep(int fd, const std::string& folder, int dirfd) {
    if (dirfd >= 0) pins_.push_back({fd, Key(folder), dirfd});
  }
  void Unpin(int fd);
  // The folder kept for a file open in the folder named folder, or -1.
  [[nodiscard]] int Of(const std::string& folder) const {
    if (pins_.empty()) return -1;
    return Find(Key(folder));
  }

 private:
  struct Kept {
    int File;
    std::string Name;
    int Folder;
  };
  static std::string Key(const std::string& folder);
  [[nodiscard]] int Find(const std::string& key) const;
  std::vector<Kept> pins_;
};

}  // namespace tarnwell::platform
