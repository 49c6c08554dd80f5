// SPDX-License-Identifier: GPL-2.0-or-later
// Inbound history file (*.his): a sequence of 102-byte call records.
#include "mailerhistory/historyrecord.h"
#include "readers.h"
#include "render.h"

namespace tarnwell::dump {
namespace {

namespace hi = historyrecord;
constexpr std::size_t kRecordSize = hi::kSize;

// A record that is zero after its date and time: the first record of a file this
// system created.
bool IsStartRecord(std::string_view record) {
  return record.substr(hi::kAddress).find_first_not_of('\0') == std::string_view::npos;
}

void RenderRecord(std::string_view record, std::size_t number, std::size_t offset,
                  std::string& out) {
  out += "Record " + std::to_string(number) + " at offset " + std::to_string(offset);
  out += IsStartRecord(record) ? " (start record)\n" : "\n";
  constexpr std::size_t t = hi::kTime;
  out +=
      Field("Date/time", Calendar(Word(record, t), Word(record, t + 2), Word(record, t + 4),
                                  Word(record, t + 6), Word(record, t + 8), Word(record, t + 10)));
  out += Field("Address", Address(record, hi::kAddress));
  out += Field("Call name", CountedText(record, hi::kSystemName, hi::kSystemNameCapacity));
  out += Field("Remote id", CountedText(record, hi::kRemoteId, hi::kRemoteIdCapacity));
  out += Field("Task", std::to_string(Byte(record, hi::kTask)));
  out += Field("Transfer time", std::to_string(Word(record, hi::kTransferTime)));
  out += Field("File size", std::to_string(static_cast<std::int32_t>(Long(record, hi::kFileSize))));
  constexpr std::size_t z = hi::kZeroWords;
  out += Field("Zero words", std::to_string(Word(record, z)) + " " +
                                 std::to_string(Word(record, z + 2)) + " " +
                                 std::to_string(Word(record, z + 4)));
}

}  // namespace

bool RenderHistory(std::string_view bytes, std::string& out, std::string& /*problem*/) {
  const std::size_t records = bytes.size() / kRecordSize;
  const std::size_t rest = bytes.size() % kRecordSize;
  out += "History file, " + std::to_string(bytes.size()) + " bytes: " + std::to_string(records) +
         (records == 1 ? " record" : " records");
  out += rest == 0 ? "\n" : ", then " + std::to_string(rest) + " bytes of a broken record\n";
  for (std::size_t i = 0; i < records; ++i) {
    RenderRecord(bytes.substr(i * kRecordSize, kRecordSize), i + 1, i * kRecordSize, out);
  }
  if (rest != 0) {
    out += "Broken record at offset " + std::to_string(records * kRecordSize) + "\n";
    out += HexRows(bytes, records * kRecordSize, bytes.size() - 1);
  }
  return true;
}

}  // namespace tarnwell::dump
