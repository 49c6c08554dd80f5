// Inbound history file (*.his): a sequence of 102-byte call records.
#include "readers.h"
#include "render.h"

namespace tarnwell::dump {
namespace {

constexpr std::size_t kRecordSize = 102;

// A record that is zero from offset 12 on: the first record of a file this system
// created, holding only the date and time.
bool IsStartRecord(std::string_view record) {
  return record.substr(12).find_first_not_of('\0') == std::string_view::npos;
}

void RenderRecord(std::string_view record, std::size_t number, std::size_t offset, std::string& out) {
  out += "Record " + std::to_string(number) + " at offset " + std::to_string(offset);
  out += IsStartRecord(record) ? " (start record)\n" : "\n";
  out += Field("Date/time", Calendar(Word(record, 0), Word(record, 2), Word(record, 4), Word(record, 6),
                                     Word(record, 8), Word(record, 10)));
  out += Field("Address", Address(record, 12));
  out += Field("Call name", CountedText(record, 20, 30));
  out += Field("Remote id", CountedText(record, 51, 37));
  out += Field("Task", std::to_string(Byte(record, 89)));
  out += Field("Transfer time", std::to_string(Word(record, 90)));
  out += Field("File size", std::to_string(static_cast<std::int32_t>(Long(record, 92))));
  out += Field("Zero words", std::to_string(Word(record, 96)) + " " + std::to_string(Word(record, 98)) +
                                 " " + std::to_string(Word(record, 100)));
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
