// SPDX-License-Identifier: GPL-2.0-or-later
// The fax receive log's lines: its two header lines and the fixed columns of a fax
// line, read into a FaxLogEntry by the pass and written from a ReceivedFax by the
// receivers' hook. Both sides work from the one table of columns below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "receivelog/faxlogentry.h"
#include "support/shortstring.h"

namespace tarnwell {

// The two header lines a new log starts with.
inline constexpr std::string_view kReceiveLogHeader1 =
    "Date  Time  Xfer     Size  Baud File name    Remote station ID    Pgs  Status";
inline constexpr std::string_view kReceiveLogHeader2 =
    "----- ----- ----- ------- ----- ------------ -------------------- ---  --------";
// The longest header line and fax line the pass reads; longer lines are cut there.
inline constexpr std::size_t kReceiveLogHeaderLength = 80;
inline constexpr std::size_t kReceiveLogLineLength = 255;

// One column of a fax line: its first position (1-based) and its width. The blanks
// between the columns belong to none of them.
struct LogColumn {
  std::size_t First;
  std::size_t Width;
  [[nodiscard]] constexpr std::size_t Last() const { return First + Width - 1; }
};
namespace logcolumn {
inline constexpr LogColumn kDate{1, 5};       // MM-DD
inline constexpr LogColumn kTime{7, 5};       // HH:MM
inline constexpr LogColumn kTransfer{13, 5};  // MM:SS
inline constexpr LogColumn kSize{19, 7};      // bytes, right-aligned
inline constexpr LogColumn kRate{27, 5};      // bits per second, right-aligned
inline constexpr LogColumn kDensity{32, 1};   // DensityFlag
inline constexpr LogColumn kFileName{33, 12};
inline constexpr LogColumn kRemoteId{46, 20};
inline constexpr LogColumn kPages{67, 3};    // right-aligned
inline constexpr LogColumn kStatus{72, 20};  // runs to the end of the line
}  // namespace logcolumn

// The largest file size the size column shows: "$FFFFFF", a hexadecimal number as
// the pass reads one. A size of 10,000,000 bytes or more, too wide for the column's
// seven digits, is written so ("$989680" for 10,000,000), and shown true on the cover
// page.
inline constexpr std::int64_t kLargestLoggedSize = 0xFFFFFF;

// Fills entry from one fax line of the log (every field but the header lines;
// Density only from a line that reaches past its column).
void ParseFaxLine(std::string_view line, FaxLogEntry& entry);

// Whether a file column names a file, as a receiver writes one, and not a path: no
// separator ("/" or "\"), no drive (":") and no "..", any of which would make the
// cover page attach a file outside the inbound folder.
[[nodiscard]] bool NamesAFile(std::string_view fileName);

// What one received fax contributes to its log line.
struct ReceivedFax {
  std::uint16_t Month = 1, Day = 1, Hour = 0, Minute = 0;
  std::uint32_t TransferSeconds = 0;
  std::int64_t FileSize = 0;
  std::uint32_t BitRate = 0;
  bool Fine = false;  // 150 lines per inch or more
  bool TwoDimensional = false;
  std::string FileName;  // without directory
  std::string RemoteId;  // as the calling station sent it: any bytes
  std::uint32_t Pages = 0;
  std::string Status = "FINISHED";
};

// The density flag of the log: blank, "*", "%" or "#" for normal or fine, 1-D or 2-D.
[[nodiscard]] char DensityFlag(bool fine, bool twoDimensional);

// Control characters (below 32, and 127) become blanks, so that no outside text can end
// a log line or start one of its own.
[[nodiscard]] std::string BlankControlCharacters(std::string_view text);

// The fax's line in the log's columns, without a line end: 79 characters for a finished
// fax. A value wider than its column is cut to what the column holds (a number or the
// transfer time to the largest it can show); the names of the cut fields are added to
// cut.
[[nodiscard]] Text FormatReceiveLogLine(const ReceivedFax& fax, std::vector<std::string>& cut);

}  // namespace tarnwell
