// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/foldersearch.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/doserror.h"
#include "platform/folderopen.h"
#include "platform/lettercase.h"
#include "platform/syscalls.h"

namespace tarnwell::platform {

FolderSearches::~FolderSearches() {
  for (Search& s : searches_) {
    if (s.dir != nullptr) ::closedir(s.dir);
  }
}

int FolderSearches::Begin(std::string hostDir, std::string pattern, std::uint8_t attrMask,
                          SearchHandle& search) {
  search = kNoSearch;
  Search s;
  s.hostDir = std::move(hostDir);
  s.pattern = std::move(pattern);
  s.mask = attrMask;
  s.wildcards = HasWildcards(s.pattern);
  if (s.wildcards) s.wildcard = SplitDosWildcard(s.pattern);
  const int err = AsWrittenFirst(s.hostDir, [&](const std::string&) { return OpenFolder(s); });
  if (err == 0) search = Store(s);
  return err;
}

std::uint16_t FolderSearches::Next(SearchHandle search, FoundEntry& found) {
  if (search < 0 || static_cast<std::size_t>(search) >= searches_.size() ||
      searches_[search].dir == nullptr) {
    return dos::kNoMoreFiles;
  }
  Search& s = searches_[search];
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(s.dir);
    if (e == nullptr) {
      if (errno != 0) {
        watch_.SearchFailed(s.hostDir);
      } else {
        s.finished = true;
      }
      break;
    }
    const std::string_view name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (s.wildcards ? !DosWildcardMatch(s.wildcard, name)
                    : !EqualsIgnoreAsciiCase(s.pattern, name)) {
      continue;
    }
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      // Asked in the folder read, never again by its path.
      struct stat st;
      if (Sys().FStatAt(::dirfd(s.dir), e->d_name, &st, 0) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
    }
    if (isDir && (s.mask & kAttrDirectory) == 0) continue;
    found.Name.assign(name);
    found.Attributes = isDir ? kAttrDirectory : kAttrArchive;
    return dos::kOk;
  }
  return dos::kNoMoreFiles;
}

SearchToken FolderSearches::Finished(SearchHandle search) const {
  if (search < 0 || static_cast<std::size_t>(search) >= searches_.size()) return kNoSearchToken;
  const Search& s = searches_[search];
  return s.dir != nullptr && s.finished ? s.token : kNoSearchToken;
}

void FolderSearches::End(SearchHandle search) {
  if (search < 0 || static_cast<std::size_t>(search) >= searches_.size()) return;
  Search& s = searches_[search];
  if (s.dir != nullptr) ::closedir(s.dir);
  s = Search{};
}

FolderWatch::Answer FolderSearches::CreatedSinceSearch(const std::string& hostPath,
                                                       SearchToken search) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return watch_.CreatedSinceSearch("", hostPath, search);
  return watch_.CreatedSinceSearch(hostPath.substr(0, slash == 0 ? 1 : slash),
                                   std::string_view(hostPath).substr(slash + 1), search);
}

// Opens the folder of a search by the folder rule; 0 or the errno.
int FolderSearches::OpenFolder(Search& s) {
  if (s.wildcards) s.token = watch_.SearchBegins(s.hostDir);
  int fd = -1;
  int err = platform::OpenFolder(s.hostDir, fd);
  if (err == 0) {
    s.dir = ::fdopendir(fd);
    if (s.dir != nullptr) return 0;
    // A folder this user may only pass through is not read.
    err = errno == EBADF ? EACCES : errno;
    Sys().Close(fd);
  }
  watch_.SearchFailed(s.hostDir);
  return err;
}

SearchHandle FolderSearches::Store(const Search& s) {
  for (std::size_t i = 0; i < searches_.size(); ++i) {
    if (searches_[i].dir == nullptr) {
      searches_[i] = s;
      return static_cast<SearchHandle>(i);
    }
  }
  searches_.push_back(s);
  return static_cast<SearchHandle>(searches_.size() - 1);
}

}  // namespace tarnwell::platform
