// SPDX-License-Identifier: GPL-2.0-or-later
#include "placement.h"

#include <algorithm>
#include <string_view>

#include "options.h"
#include "platform/doserror.h"
#include "run/settings.h"
#include "support/strutil.h"

namespace tarnwell::faxin {
namespace {

constexpr std::uint32_t kLastFaxNumber = 99999;
// What of a new file's permissions the receiver's file may take away: the others'.
// The owner's and the group's stay as the folder makes them (the umask, or the spool's
// default ACL, which keeps its files shared by the spool's group, through which the
// service and the mailer that sends the fax read it).
constexpr std::uint16_t kFaxPermissionsKept = 0770;

platform::Platform& Host() { return platform::Current(); }

// The number of a name FAXnnnnn.TIF (any letter case), else 0.
std::uint32_t FaxNumberOf(std::string_view name) {
  const Text upper = AsciiUpperCase(name);
  const std::string_view n = upper.view();
  if (n.size() != 12 || !n.starts_with("FAX") || !n.ends_with(".TIF")) return 0;
  std::uint32_t number = 0;
  return ParseCount(n.substr(3, 5), number) ? number : 0;
}

std::uint32_t HighestFaxNumber(std::string_view inbound) {
  std::uint32_t highest = 0;
  platform::SearchHandle search = platform::kNoSearch;
  platform::FoundEntry found;
  std::uint16_t code = Host().FindFirst(Cat({inbound, "FAX*.TIF"}), 0, search, found);
  while (code == dos::kOk) {
    highest = std::max(highest, FaxNumberOf(found.Name));
    code = Host().FindNext(search, found);
  }
  Host().FindClose(search);
  return highest;
}

std::string FaxName(std::uint32_t number) {
  std::string digits = std::to_string(number);
  return "FAX" + std::string(5 - digits.size(), '0') + digits + ".TIF";
}

}  // namespace

bool PlaceFaxFile(const std::string& bytes, std::uint16_t permissions, std::string& name,
                  std::string& path, platform::FileHandle& file, std::string& problem,
                  platform::Status& why) {
  const std::string inbound(TheSettings.FaxInbound.view());
  std::uint32_t number = HighestFaxNumber(inbound);
  for (std::uint32_t tries = 0; tries < kLastFaxNumber; ++tries) {
    number = number >= kLastFaxNumber ? 1 : number + 1;
    name = FaxName(number);
    path = inbound + name;
    platform::Status code = Host().CreateNew(path, file);
    if (code == dos::kFileExists) continue;
    if (code != dos::kOk) {
      problem = "cannot create " + path + " (" + DosError(code) + ")";
      why = code;
      return false;
    }
    std::uint32_t written = 0;
    std::uint16_t made = 0;
    code = Host().GetPermissions(file, made);
    const std::uint16_t allowed = made & (kFaxPermissionsKept | permissions);
    if (code == dos::kOk && allowed != made) code = Host().SetPermissions(file, allowed);
    if (code == dos::kOk)
      code = Host().Write(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    if (code == dos::kOk && written != bytes.size()) code = dos::kDiskFull;
    if (code == dos::kOk) code = Host().Sync(file);
    if (code == dos::kOk) code = Host().SyncDirectory(inbound);
    if (code != dos::kOk) {
      static_cast<void>(Host().Delete(path));
      static_cast<void>(Host().Close(file));
      problem = "cannot write " + path + " (" + DosError(code) + ")";
      why = code;
      return false;
    }
    return true;
  }
  problem = "no free FAXnnnnn.TIF name left in " + inbound;
  return false;
}

// A DOS error number in a message, with what it means where a file is refused.
std::string DosError(std::uint16_t code) {
  std::string text = "DOS error " + std::to_string(code);
  if (code == dos::kAccessDenied) {
    text += ": not a regular file, reached through a link another user made, or no permission";
  }
  return text;
}

}  // namespace tarnwell::faxin
