// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux platform's folder searches, each reading its folder entry by entry
// (foldersearch.h), the folder found by the folder rule.
#include <cerrno>

#include "platform/doserror.h"
#include "platform/hostcalls.h"
#include "platform/linux_host.h"
#include "platform/linux_platform.h"

namespace tarnwell::platform {

Status LinuxPlatform::FindFirst(std::string_view pattern, std::uint8_t attrMask,
                                SearchHandle& search, FoundEntry& found) {
  search = kNoSearch;
  std::string host;
  if (Status status = HostPathAsWritten(pattern, host); !status.Ok()) return status;
  const std::size_t slash = host.rfind('/');
  std::string dir, name = host;
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
  }
  if (name.empty()) return dos::kNoMoreFiles;
  const int err = searches_.Begin(dir, std::move(name), attrMask, search);
  if (err == ENOENT || err == ENOTDIR)
    return FailedAs(dos::kPathNotFound, "search folder", err, dir);
  if (err != 0) return Failed("search folder", err, dir);
  return FindNext(search, found);
}

Status LinuxPlatform::FindNext(SearchHandle search, FoundEntry& found) {
  return searches_.Next(search, found);
}

SearchToken LinuxPlatform::FinishedSearch(SearchHandle search) {
  return searches_.Finished(search);
}

void LinuxPlatform::FindClose(SearchHandle search) { searches_.End(search); }

}  // namespace tarnwell::platform
