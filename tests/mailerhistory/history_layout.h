// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer's records built byte by byte from their layouts, to compare files with.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tarnwell::testing {

inline std::string Le16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// A length byte and the characters.
inline std::string Field(const std::string& text) { return static_cast<char>(text.size()) + text; }
inline void Put(std::string& bytes, std::size_t offset, const std::string& piece) {
  bytes.replace(offset, piece.size(), piece);
}

struct CallTime {
  unsigned Year, Month, Day, Hour, Minute, Second;
};

inline std::string AddressBytes(unsigned zone, unsigned net, unsigned node, unsigned point) {
  return Le16(zone) + Le16(net) + Le16(node) + Le16(point);
}

inline std::string CallTimeBytes(const CallTime& t) {
  return Le16(t.Year) + Le16(t.Month) + Le16(t.Day) + Le16(t.Hour) + Le16(t.Minute) +
         Le16(t.Second);
}

inline std::int32_t Seconds1970(const CallTime& t) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(t.Year) - 1900;
  tm.tm_mon = static_cast<int>(t.Month) - 1;
  tm.tm_mday = static_cast<int>(t.Day);
  tm.tm_hour = static_cast<int>(t.Hour);
  tm.tm_min = static_cast<int>(t.Minute);
  tm.tm_sec = static_cast<int>(t.Second);
  return static_cast<std::int32_t>(timegm(&tm));
}

// The first record of a history file the update created.
inline std::string StartRecord(const CallTime& t) {
  std::string record(102, '\0');
  Put(record, 0, CallTimeBytes(t));
  return record;
}

inline std::string HistoryRecordFor(const CallTime& t, const std::string& address,
                                    const std::string& remoteId, unsigned task, unsigned transfer,
                                    std::uint32_t size) {
  std::string record(102, '\0');
  Put(record, 0, CallTimeBytes(t));
  Put(record, 12, address);
  Put(record, 20, Field("Fax Transmission"));
  Put(record, 51, Field(remoteId));
  record[89] = static_cast<char>(task);
  Put(record, 90, Le16(transfer));
  Put(record, 92, Le32(size));
  return record;
}

// The last-call record written over base (at least 224 bytes): texts, address, time,
// and the three counters and the total as given.
inline std::string LastCallFor(std::string base, const CallTime& t, const std::string& address,
                               const std::string& remoteId, unsigned counter, std::uint32_t total) {
  Put(base, 0, Field("Fax Transmission"));
  Put(base, 31, Field(remoteId));
  Put(base, 72, address);
  Put(base, 80, Le32(static_cast<std::uint32_t>(Seconds1970(t))));
  Put(base, 168, Le16(counter));
  Put(base, 174, Le16(counter));
  Put(base, 178, Le16(counter));
  Put(base, 188, Le32(total));
  return base;
}

}  // namespace tarnwell::testing
