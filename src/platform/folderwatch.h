// SPDX-License-Identifier: GPL-2.0-or-later
// The names created in searched folders since each one's latest search, as the kernel's
// inotify reports them. A search reads every name of its folder, and the watch is in
// place before the search begins, so the two together know every name there: a rename
// to a name the search found free in every letter case then needs to ask only the names
// created since, not look up each letter case of the name.
//
// Only local file systems are watched: inotify does not hear of changes that other
// machines make on a network file system. Wherever the watch cannot tell (none in
// place, a notification lost, too many names since the search), the answer is Unknown
// and the caller looks the name up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct inotify_event;

namespace tarnwell::platform {

class FolderWatch {
 public:
  enum class Answer : std::uint8_t { Unknown, Created, NotCreated };

  FolderWatch() = default;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // A search of dir (a host path, "" for the current folder) is about to begin: the
  // names created there from now on are noted, those noted before are forgotten. The
  // search's number, never 0 and never given twice, or 0 when the folder is not watched.
  [[nodiscard]] std::uint64_t SearchBegins(const std::string& dir);
  // A search of dir could not read it to its end: nothing is known of it until the next.
  void SearchFailed(const std::string& dir);
  // Whether a name equal to name ignoring ASCII case was created in dir since the search
  // numbered search began. Unknown unless that is dir's latest search: a later one
  // forgot what came before it, and a number of another folder's search tells nothing.
  [[nodiscard]] Answer CreatedSinceSearch(const std::string& dir, std::string_view name,
                                          std::uint64_t search);

 private:
  // Bounds that keep the memory flat: folders watched, names noted per folder.
  static constexpr std::size_t kMostFolders = 8;
  static constexpr std::size_t kMostNames = 256;

  struct Folder {
    std::string path;
    int wd = -1;
    bool complete = false;  // every name created since the latest search is noted
    std::vector<std::string> created;
    std::uint64_t lastSearch = 0;
  };

  Folder* Find(const std::string& dir);
  Folder* Watch(const std::string& dir, Folder* known);
  Folder* FreeSlot();
  void Drain();
  void Note(const inotify_event& event);

  int fd_ = -1;
  bool failed_ = false;
  std::uint64_t searches_ = 0;
  std::vector<Folder> folders_;
};

}  // namespace tarnwell::platform
