// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/lettercase.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "platform/hostcalls.h"
#include "platform/hostpath.h"

namespace tarnwell::platform {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name not stored as written is sought among its letter-case forms, one name lookup
// each: 2 to the number of letters (eight for N.msg, up to 256 for a temporary name of
// eight hexadecimal digits), a cost that does not grow with the folder. A lookup of a
// missing name costs about as much as reading ten to fifteen directory entries, so a
// small directory (one block) is read instead for a name of more than four letters, and
// any directory for a name of more than eight.
constexpr std::size_t kMostLettersTriedByName = 8;
constexpr std::size_t kLettersTriedByNameAlways = 4;
constexpr off_t kSmallDirectoryBytes = 4096;

bool SmallDirectory(const std::string& dir) {
  struct stat st;
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && st.st_size <= kSmallDirectoryBytes;
}

// Tries the letter-case forms of name but name itself in the directory prefix (empty,
// or ending in a slash): all lower case, all capitals and capitalised first, the ways
// names are mostly stored, then the others. True with the first that exists.
bool FindCaseFormByName(const std::string& prefix, const std::string& name,
                        const std::vector<std::size_t>& letters, std::string& stored) {
  const unsigned all = (1U << letters.size()) - 1U;
  std::string form = name;
  auto tryForm = [&](unsigned capitals) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char lower = static_cast<char>(name[letters[k]] | 0x20);
      form[letters[k]] = (capitals >> k & 1U) != 0 ? static_cast<char>(lower & ~0x20) : lower;
    }
    return form != name && PathExists(prefix + form);
  };
  // Bit k set: the k-th letter a capital. 1 is the capitalised form.
  bool found = tryForm(0) || (all != 0 && tryForm(all));
  for (unsigned capitals = 1; !found && capitals < all; ++capitals) found = tryForm(capitals);
  if (found) stored = form;
  return found;
}

// Finds the one entry of dir that equals name ignoring ASCII case. prefix is dir as
// it starts a path: empty, or ending in a slash.
bool FindEntryIgnoringCase(const std::string& dir, const std::string& prefix,
                           const std::string& name, std::string& stored) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsAsciiLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() <= kLettersTriedByNameAlways ||
      (letters.size() <= kMostLettersTriedByName && !SmallDirectory(dir))) {
    return FindCaseFormByName(prefix, name, letters, stored);
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (EqualsIgnoreAsciiCase(e->d_name, name)) {
      stored = e->d_name;
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string ResolveCase(const std::string& path, bool* found) {
  if (found != nullptr) *found = true;
  if (path.empty() || PathExists(path)) return path;
  std::string out;
  std::size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  bool lookingUp = true;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (!comp.empty()) {
      std::string dir = out;
      if (!out.empty() && out.back() != '/') out += '/';
      std::string candidate = out + comp;
      // The whole path as written is known to be missing, so while every component so
      // far stood as written the last one need not be looked at again as written.
      const bool knownMissing = j == path.size() && candidate == path;
      if (lookingUp && comp != "." && comp != ".." && (knownMissing || !PathExists(candidate))) {
        std::string stored;
        if (FindEntryIgnoringCase(dir, out, comp, stored)) {
          candidate = out + stored;
        } else {
          lookingUp = false;
        }
      }
      out = candidate;
    }
    if (j == path.size()) break;
    i = j + 1;
  }
  if (path.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  if (found != nullptr) *found = lookingUp;
  return out;
}

std::string ResolveDirectories(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;
  return ResolveCase(path.substr(0, slash)) + path.substr(slash);
}

}  // namespace tarnwell::platform
