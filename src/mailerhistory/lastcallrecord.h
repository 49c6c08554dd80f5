// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer's last-call record: the first 224 bytes of LASTCALL.FD (LASTCn.FD for a
// task), its numbers little-endian. UpdateMailerHistory writes the fields below and
// keeps every other byte as the mailer wrote it; tarnwell-dump reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwell::lastcallrecord {

inline constexpr std::uint16_t kSize = 224;

// Byte offsets of the fields. A text is a length byte and up to its capacity in
// characters.
inline constexpr std::size_t kSystemName = 0;
inline constexpr std::size_t kSystemNameCapacity = 30;
inline constexpr std::size_t kRemoteId = 31;
inline constexpr std::size_t kRemoteIdCapacity = 40;
inline constexpr std::size_t kAddress = 72;    // zone, net, node, point: four 16-bit words
inline constexpr std::size_t kTime = 80;       // signed 32-bit seconds since 1970
inline constexpr std::size_t kCounterA = 168;  // three 16-bit counters of calls
inline constexpr std::size_t kCounterB = 174;
inline constexpr std::size_t kCounterC = 178;
inline constexpr std::size_t kTotal = 188;  // 32-bit total of bytes received

// The bytes of the record that this system writes, first and last; the rest is the
// mailer's.
struct Span {
  std::size_t First;
  std::size_t Last;
};
inline constexpr Span kWritten[] = {
    {kSystemName, kSystemName + kSystemNameCapacity},
    {kRemoteId, kRemoteId + kRemoteIdCapacity},
    {kAddress, kAddress + 7},
    {kTime, kTime + 3},
    {kCounterA, kCounterA + 1},
    {kCounterB, kCounterB + 1},
    {kCounterC, kCounterC + 1},
    {kTotal, kTotal + 3},
};

}  // namespace tarnwell::lastcallrecord
