// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/status.h"

#include <atomic>
#include <cstring>
#include <new>

namespace tarnwell::platform {

// The three texts follow the block in the same allocation.
struct Status::Block {
  std::atomic<int> Holders;
  std::uint32_t Lengths[3];
};

Status Status::Failure(std::uint16_t code, std::string_view operation, std::string_view path,
                       std::string_view cause) {
  Status status(code);
  const std::string_view parts[3] = {operation, path, cause};
  void* memory = ::operator new(sizeof(Block) + operation.size() + path.size() + cause.size());
  auto* block = new (memory) Block{{1}, {}};
  char* at = reinterpret_cast<char*>(block + 1);
  for (int n = 0; n < 3; ++n) {
    block->Lengths[n] = static_cast<std::uint32_t>(parts[n].size());
    std::memcpy(at, parts[n].data(), parts[n].size());
    at += parts[n].size();
  }
  status.cause_ = block;
  return status;
}

void Status::Retain(Block* cause) { cause->Holders.fetch_add(1, std::memory_order_relaxed); }

void Status::Release(Block* cause) {
  if (cause->Holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  cause->~Block();
  ::operator delete(cause);
}

std::string_view Status::Part(int n) const {
  if (cause_ == nullptr) return {};
  const char* at = reinterpret_cast<const char*>(cause_ + 1);
  for (int i = 0; i < n; ++i) at += cause_->Lengths[i];
  return {at, cause_->Lengths[n]};
}

std::string Status::Text() const {
  if (cause_ == nullptr) return {};
  std::string text(Operation());
  if (!Path().empty()) text.append(": ").append(Path());
  return text.append(": ").append(Cause());
}

}  // namespace tarnwell::platform
