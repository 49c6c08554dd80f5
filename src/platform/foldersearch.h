// SPDX-License-Identifier: GPL-2.0-or-later
// The folder searches of the Linux platform, each reading its folder entry by entry,
// with the watch that notes what is created in a folder once its search has begun.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/folderwatch.h"
#include "platform/hostpath.h"
#include "platform/platform.h"

namespace tarnwell::platform {

class FolderSearches {
 public:
  FolderSearches() = default;
  FolderSearches(const FolderSearches&) = delete;
  FolderSearches& operator=(const FolderSearches&) = delete;
  ~FolderSearches();

  // Begins a search of the folder hostDir ("" for the current one) for the names that
  // pattern matches, the folder found as written first. 0 with search, or the errno of
  // opening the folder. A search for wildcards is watched from before its first name
  // is read.
  [[nodiscard]] int Begin(std::string hostDir, std::string pattern, std::uint8_t attrMask,
                          SearchHandle& search);
  // The next entry found: 0, or 18 when nothing more matches.
  [[nodiscard]] std::uint16_t Next(SearchHandle search, FoundEntry& found);
  // The token of a search with wildcards read to its end; kNoSearchToken otherwise.
  [[nodiscard]] SearchToken Finished(SearchHandle search) const;
  void End(SearchHandle search);

  // Whether the last name of hostPath was created in any letter case in its folder since
  // the search of that folder whose token is given, as far as the watch can tell.
  [[nodiscard]] FolderWatch::Answer CreatedSinceSearch(const std::string& hostPath,
                                                       SearchToken search);

 private:
  struct Search {
    DIR* dir = nullptr;
    std::string hostDir;
    std::string pattern;
    bool wildcards = false;
    DosWildcard wildcard;  // the pattern split, when it has wildcards
    std::uint8_t mask = 0;
    SearchToken token = kNoSearchToken;  // the watch's number for this search, if any
    bool finished = false;               // read to its end without a failure
  };

  int OpenFolder(Search& s);
  SearchHandle Store(const Search& s);

  FolderWatch watch_;
  std::vector<Search> searches_;
};

}  // namespace tarnwell::platform
