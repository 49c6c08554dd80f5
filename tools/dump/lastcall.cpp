// SPDX-License-Identifier: GPL-2.0-or-later
// Last-call file (*.fd): one 224-byte record, of which this system writes the call
// name, remote id, address, call time, three counters and a byte total.
#include <vector>

#include "mailerhistory/lastcallrecord.h"
#include "readers.h"
#include "render.h"

namespace tarnwell::dump {
namespace {

namespace lc = lastcallrecord;
constexpr std::size_t kRecordSize = lc::kSize;

// The bytes between the fields this system writes, kept as the mailer wrote them:
// first and last of each run.
std::vector<lc::Span> OtherBytes() {
  std::vector<lc::Span> other;
  std::size_t next = 0;
  for (const lc::Span& written : lc::kWritten) {
    if (written.First > next) other.push_back({next, written.First - 1});
    next = written.Last + 1;
  }
  if (next < kRecordSize) other.push_back({next, kRecordSize - 1});
  return other;
}

}  // namespace

bool RenderLastCall(std::string_view bytes, std::string& out, std::string& problem) {
  if (bytes.size() < kRecordSize) {
    problem = "not a last-call file: " + std::to_string(bytes.size()) +
              " bytes, less than the 224 of its record";
    return false;
  }
  out += "Last-call record\n";
  out += Field("Call name", CountedText(bytes, lc::kSystemName, lc::kSystemNameCapacity));
  out += Field("Remote id", CountedText(bytes, lc::kRemoteId, lc::kRemoteIdCapacity));
  out += Field("Address", Address(bytes, lc::kAddress));
  out += Field("Call time", UnixStamp(static_cast<std::int32_t>(Long(bytes, lc::kTime))));
  for (const std::size_t counter : {lc::kCounterA, lc::kCounterB, lc::kCounterC}) {
    out += Field("Counter at " + std::to_string(counter), std::to_string(Word(bytes, counter)));
  }
  out += Field("Byte total", std::to_string(Long(bytes, lc::kTotal)));
  out += "Other bytes\n";
  for (const lc::Span& range : OtherBytes()) out += HexRows(bytes, range.First, range.Last);
  if (bytes.size() > kRecordSize) {
    out +=
        "(" + std::to_string(bytes.size() - kRecordSize) + " bytes follow the record, not shown)\n";
  }
  return true;
}

}  // namespace tarnwell::dump
