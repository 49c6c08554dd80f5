// SPDX-License-Identifier: GPL-2.0-or-later
// Who the process runs as. A run started as root (by hand with sudo, or by a receiver's
// hook) gives up root for the owner of the folder it writes to before it writes
// anything, so that every file it leaves there is that owner's to use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tarnwell::platform {

// The Linux side of Platform::RunAsOwnerOf (see platform.h).
Status RunAsFolderOwner(std::string_view directory, std::string& user);

}  // namespace tarnwell::platform
