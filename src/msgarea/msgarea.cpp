// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/msgarea.h"

#include "msgarea/msgfolderarea.h"

namespace tarnwell {

bool CreateArea(MsgAreaHandle& handle, std::string_view identifier) {
  handle.reset();
  if (identifier.empty()) return false;
  char letter = identifier[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  // Only the *.MSG folder is built; every other letter names no area type here.
  if (letter != 'F') return false;
  handle = std::make_unique<MsgFolderArea>();
  handle->SetPath(identifier.substr(1, 128));
  return true;
}

void DisposeArea(MsgAreaHandle& handle) { handle.reset(); }

bool OpenArea(MsgAreaHandle& handle, std::string_view identifier) {
  if (!CreateArea(handle, identifier)) return false;
  if (handle->Open() != 0) {
    DisposeArea(handle);
    return false;
  }
  return true;
}

bool CloseArea(MsgAreaHandle& handle) {
  if (!handle) return false;
  const std::uint16_t code = handle->Close();
  DisposeArea(handle);
  return code == 0;
}

}  // namespace tarnwell
