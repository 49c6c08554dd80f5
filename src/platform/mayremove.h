// Whether a file could be removed from its folder, or another renamed over it, asked of
// the folder's and the file's permissions without touching either (Platform::MayRemove).
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwell::platform {

// Platform::MayRemove of the Linux host.
[[nodiscard]] std::uint16_t MayRemoveFile(std::string_view path);

}  // namespace tarnwell::platform
