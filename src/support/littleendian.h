// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers in the DOS records' byte order, least significant byte first: the one place
// the writers of the message header and the mailer's records, and tarnwell-dump, split
// a number into bytes or join bytes into one.
#pragma once

#include <cstdint>

namespace tarnwell {

inline void StoreLe16(void* at, std::uint16_t value) {
  auto* bytes = static_cast<unsigned char*>(at);
  bytes[0] = static_cast<unsigned char>(value & 0xFFU);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void StoreLe32(void* at, std::uint32_t value) {
  auto* bytes = static_cast<unsigned char*>(at);
  StoreLe16(bytes, static_cast<std::uint16_t>(value & 0xFFFFU));
  StoreLe16(bytes + 2, static_cast<std::uint16_t>(value >> 16));
}

[[nodiscard]] inline std::uint16_t LoadLe16(const void* at) {
  const auto* bytes = static_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

[[nodiscard]] inline std::uint32_t LoadLe32(const void* at) {
  const auto* bytes = static_cast<const unsigned char*>(at);
  return LoadLe16(bytes) | (static_cast<std::uint32_t>(LoadLe16(bytes + 2)) << 16);
}

}  // namespace tarnwell
