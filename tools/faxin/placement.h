// SPDX-License-Identifier: GPL-2.0-or-later
// The placing of a received fax in the inbound folder under a new FAXnnnnn.TIF name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tarnwell::faxin {

// A DOS error number in a message, with what it means where a file is refused.
[[nodiscard]] std::string DosError(std::uint16_t code);

// Writes bytes to a new file in the inbound folder, under the next FAXnnnnn.TIF that no
// file there has in any letter case, open to others no more than permissions (the
// receiver's file's) are, before any byte is in it; flushed, the folder too. The file
// stays open in file, so that while it is open its folder stays the one it was placed
// in, even should the path name another folder meanwhile: a delete that undoes it goes
// there. On failure nothing is left.
[[nodiscard]] bool PlaceFaxFile(const std::string& bytes, std::uint16_t permissions,
                                std::string& name, std::string& path, platform::FileHandle& file,
                                std::string& problem, platform::Status& why);

}  // namespace tarnwell::faxin
