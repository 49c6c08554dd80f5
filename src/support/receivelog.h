// The writer's side of the fax receive log: one fax line in the log's fixed columns,
// and its append under the log lock, so that a line entered while a pass runs is
// either read by that pass or kept for the next one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/shortstring.h"

namespace tarnwell {

// The two header lines a new log starts with.
inline constexpr std::string_view kReceiveLogHeader1 =
    "Date  Time  Xfer     Size  Baud File name    Remote station ID    Pgs  Status";
inline constexpr std::string_view kReceiveLogHeader2 =
    "----- ----- ----- ------- ----- ------------ -------------------- ---  --------";

// What one received fax contributes to its log line.
struct ReceivedFax {
  std::uint16_t Month = 1, Day = 1, Hour = 0, Minute = 0;
  std::uint32_t TransferSeconds = 0;
  std::int64_t FileSize = 0;
  std::uint32_t BitRate = 0;
  bool Fine = false;         // 150 lines per inch or more
  bool TwoDimensional = false;
  std::string FileName;      // without directory
  std::string RemoteId;      // as the calling station sent it: any bytes
  std::uint32_t Pages = 0;
  std::string Status = "FINISHED";
};

// The density flag of the log: blank, "*", "%" or "#" for normal or fine, 1-D or 2-D.
[[nodiscard]] char DensityFlag(bool fine, bool twoDimensional);

// Control characters (below 32, and 127) become blanks, so that no outside text can end
// a log line or start one of its own.
[[nodiscard]] std::string BlankControlCharacters(std::string_view text);

// The fax's line in the log's columns, without a line end: 79 characters for a finished
// fax. A value wider than its column is cut to what the column holds (a number to the
// largest it can show); the names of the cut fields are added to cut.
[[nodiscard]] Text FormatReceiveLogLine(const ReceivedFax& fax, std::vector<std::string>& cut);

// Appends line and a CR LF to the log at path, creating the log with its two header
// lines when it is missing or empty. The whole log is locked for the append, which is
// one write, flushed to disk; a log renamed over or deleted while the lock was awaited
// is opened again. Returns 0 or the DOS error of the failure; on failure nothing of the
// line is left in the log, and a log this call created is removed again.
[[nodiscard]] std::uint16_t AppendReceiveLogLine(std::string_view path, std::string_view line);

}  // namespace tarnwell
