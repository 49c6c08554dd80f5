// SPDX-License-Identifier: GPL-2.0-or-later
#include "receivelog/columns.h"

#include <algorithm>

#include "support/strutil.h"

namespace tarnwell {
namespace {

using namespace logcolumn;

// The part of the column that the line reaches.
std::string_view Read(std::string_view line, LogColumn column) {
  if (column.First > line.size()) return {};
  return line.substr(column.First - 1, std::min(column.Width, line.size() - column.First + 1));
}

// The column from its first position to the end of the line.
std::string_view ReadToEnd(std::string_view line, LogColumn column) {
  if (column.First > line.size()) return {};
  return line.substr(column.First - 1);
}

// The text left-aligned in the column's width; a longer one is cut and its field named
// in cut.
std::string Left(std::string_view text, LogColumn column, const char* field,
                 std::vector<std::string>& cut) {
  if (text.size() > column.Width) {
    cut.emplace_back(field);
    return std::string(text.substr(0, column.Width));
  }
  return std::string(text) + std::string(column.Width - text.size(), ' ');
}

// The number right-aligned in the column; one too wide shows the largest number the
// column holds.
std::string Number(std::int64_t value, LogColumn column, const char* field,
                   std::vector<std::string>& cut) {
  std::int64_t largest = 1;
  for (std::size_t i = 0; i < column.Width; ++i) largest *= 10;
  --largest;
  if (value < 0) value = 0;
  if (value > largest) {
    cut.emplace_back(field);
    value = largest;
  }
  const std::string digits = std::to_string(value);
  return std::string(column.Width - digits.size(), ' ') + digits;
}

// The file size right-aligned in its column: in decimal digits while they fit, else as
// "$" and six hexadecimal digits; one larger still shows the largest the column holds.
std::string Size(std::int64_t bytes, std::vector<std::string>& cut) {
  if (bytes <= 9'999'999) return Number(bytes, kSize, "size", cut);
  if (bytes > kLargestLoggedSize) {
    cut.emplace_back("size");
    bytes = kLargestLoggedSize;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "$";
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(bytes >> shift) & 0xF];
  return text;
}

std::string TwoDigit(unsigned value) { return std::string(TwoDigits(value).view()); }

// Writes text, already as wide as the column, into its place in line.
void Put(std::string& line, LogColumn column, std::string_view text) {
  line.replace(column.First - 1, column.Width, text.substr(0, column.Width));
}

// The transfer time as MM:SS; one too long for the column shows the longest it holds,
// 99:59.
std::string TransferTime(std::uint32_t seconds, std::vector<std::string>& cut) {
  constexpr std::uint32_t kLongest = 99 * 60 + 59;
  if (seconds > kLongest) {
    cut.emplace_back("transfer time");
    seconds = kLongest;
  }
  return TwoDigit(seconds / 60) + ":" + TwoDigit(seconds % 60);
}

}  // namespace

void ParseFaxLine(std::string_view line, FaxLogEntry& entry) {
  entry.EntryLine = line;
  const std::string_view text = entry.EntryLine.view();
  // A line too short to reach the density column keeps the previous line's flag.
  if (text.size() > kDensity.Last()) entry.Density = text[kDensity.First - 1];
  entry.Status = ReadToEnd(text, kStatus);  // cut to the field's 20 characters
  entry.FileName = StripBoth(Read(text, kFileName), ' ');
  entry.FaxDate = Read(text, kDate);
  entry.FaxTime = Read(text, kTime);
  entry.TransferTime = Read(text, kTransfer);
  entry.RemoteId = Read(text, kRemoteId);
  // A column that does not convert leaves the position of the offending character in
  // the field; the cover pages show whatever the field holds.
  static_cast<void>(TextToInt16(Read(text, kRate), entry.BaudRate));
  static_cast<void>(TextToInt16(Read(text, kPages), entry.Pages));
  static_cast<void>(TextToInt32(Read(text, kSize), entry.FileSize));
}

bool NamesAFile(std::string_view fileName) {
  return fileName.find_first_of("/\\:") == std::string_view::npos &&
         fileName.find("..") == std::string_view::npos;
}

char DensityFlag(bool fine, bool twoDimensional) {
  if (twoDimensional) return fine ? '#' : '%';
  return fine ? '*' : ' ';
}

std::string BlankControlCharacters(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return clean;
}

Text FormatReceiveLogLine(const ReceivedFax& fax, std::vector<std::string>& cut) {
  // Column by column, left to right, so the cut fields are named in that order; the
  // blanks between the columns stay.
  std::string line(kStatus.Last(), ' ');
  Put(line, kDate, TwoDigit(fax.Month) + "-" + TwoDigit(fax.Day));
  Put(line, kTime, TwoDigit(fax.Hour) + ":" + TwoDigit(fax.Minute));
  Put(line, kTransfer, TransferTime(fax.TransferSeconds, cut));
  Put(line, kSize, Size(fax.FileSize, cut));
  Put(line, kRate, Number(fax.BitRate, kRate, "rate", cut));
  Put(line, kDensity, std::string(1, DensityFlag(fax.Fine, fax.TwoDimensional)));
  Put(line, kFileName, Left(fax.FileName, kFileName, "file name", cut));
  Put(line, kRemoteId, Left(BlankControlCharacters(fax.RemoteId), kRemoteId, "sender", cut));
  Put(line, kPages, Number(fax.Pages, kPages, "pages", cut));
  Put(line, kStatus, Left(BlankControlCharacters(fax.Status), kStatus, "status", cut));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return Text(line);
}

}  // namespace tarnwell
