#include "platform/status.h"

#include <cstring>

namespace tarnwell::platform {
namespace {

// The block of a cause: the three lengths, then the three texts one after the other.
using Length = std::uint32_t;
constexpr std::size_t kLengths = 3 * sizeof(Length);

}  // namespace

Status Status::Failure(std::uint16_t code, std::string_view operation, std::string_view path,
                       std::string_view cause) {
  Status status(code);
  const std::string_view parts[3] = {operation, path, cause};
  std::shared_ptr<char[]> block =
      std::make_shared_for_overwrite<char[]>(kLengths + operation.size() + path.size() + cause.size());
  char* at = block.get() + kLengths;
  for (int n = 0; n < 3; ++n) {
    const auto length = static_cast<Length>(parts[n].size());
    std::memcpy(block.get() + n * sizeof(Length), &length, sizeof length);
    std::memcpy(at, parts[n].data(), parts[n].size());
    at += parts[n].size();
  }
  status.cause_ = std::move(block);
  return status;
}

std::string_view Status::Part(int n) const {
  if (cause_ == nullptr) return {};
  const char* at = cause_.get() + kLengths;
  Length length = 0;
  for (int i = 0; i <= n; ++i) {
    at += length;
    std::memcpy(&length, cause_.get() + i * sizeof(Length), sizeof length);
  }
  return {at, length};
}

std::string Status::Text() const {
  if (cause_ == nullptr) return {};
  std::string text(Operation());
  if (!Path().empty()) text.append(": ").append(Path());
  return text.append(": ").append(Cause());
}

}  // namespace tarnwell::platform
