// Last-call file (*.fd): one 224-byte record, of which this system writes the call
// name, remote id, address, call time, three counters and a byte total.
#include <array>

#include "readers.h"
#include "render.h"

namespace tarnwell::dump {
namespace {

constexpr std::size_t kRecordSize = 224;

struct Range {
  std::size_t First;
  std::size_t Last;
};

// The bytes between the fields above, kept as the mailer wrote them.
constexpr std::array<Range, 5> kOtherBytes = {{{84, 167}, {170, 173}, {176, 177}, {180, 187}, {192, 223}}};

}  // namespace

bool RenderLastCall(std::string_view bytes, std::string& out, std::string& problem) {
  if (bytes.size() < kRecordSize) {
    problem = "not a last-call file: " + std::to_string(bytes.size()) +
              " bytes, less than the 224 of its record";
    return false;
  }
  out += "Last-call record\n";
  out += Field("Call name", CountedText(bytes, 0, 30));
  out += Field("Remote id", CountedText(bytes, 31, 40));
  out += Field("Address", Address(bytes, 72));
  out += Field("Call time", UnixStamp(static_cast<std::int32_t>(Long(bytes, 80))));
  out += Field("Counter at 168", std::to_string(Word(bytes, 168)));
  out += Field("Counter at 174", std::to_string(Word(bytes, 174)));
  out += Field("Counter at 178", std::to_string(Word(bytes, 178)));
  out += Field("Byte total", std::to_string(Long(bytes, 188)));
  out += "Other bytes\n";
  for (const Range& range : kOtherBytes) out += HexRows(bytes, range.First, range.Last);
  if (bytes.size() > kRecordSize) {
    out += "(" + std::to_string(bytes.size() - kRecordSize) + " bytes follow the record, not shown)\n";
  }
  return true;
}

}  // namespace tarnwell::dump
