// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/openfiles.h"

#include "platform/syscalls.h"

namespace tarnwell::platform {

FolderPins::~FolderPins() {
  for (const Kept& pin : pins_) Sys().Close(pin.Folder);
}

void FolderPins::Unpin(int fd) {
  for (auto it = pins_.begin(); it != pins_.end(); ++it) {
    if (it->File != fd) continue;
    Sys().Close(it->Folder);
    pins_.erase(it);
    return;
  }
}

std::string FolderPins::Key(const std::string& folder) {
  std::size_t end = folder.size();
  while (end > 1 && folder[end - 1] == '/') --end;
  return folder.substr(0, end);
}

int FolderPins::Find(const std::string& key) const {
  for (const Kept& pin : pins_) {
    if (pin.Name == key) return pin.Folder;
  }
  return -1;
}

}  // namespace tarnwell::platform
