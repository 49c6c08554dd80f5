// SPDX-License-Identifier: GPL-2.0-or-later
// The plain line reader of the configuration file and the fax receive log.
// A line ends at a carriage return (a line feed right after it is skipped) or at a
// line feed that follows no carriage return; a byte 26 ends the file. A line longer
// than the caller's maximum is cut there and the rest of it skipped. Every operation
// returns success or the failure, with its cause.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "support/shortstring.h"

namespace tarnwell {

// An open file closes itself when it goes out of scope, however the scope is left.
struct PlainTextFile {
  platform::FileHandle Handle = platform::kNoFile;
  std::array<char, 4096> Buffer{};
  std::uint32_t Count = 0;       // valid bytes in Buffer
  std::uint32_t Index = 0;       // next byte in Buffer
  bool AtEnd = false;            // end of file or byte 26 reached
  bool EndMark = false;          // the end was a byte 26 (taken as read)
  bool LineEnded = false;        // the last line read ended at a line end or a byte 26
  bool LineCut = false;          // the last line read was longer than its maximum
  std::int64_t BufferStart = 0;  // file offset of Buffer[0]

  PlainTextFile() = default;
  ~PlainTextFile();
  PlainTextFile(const PlainTextFile&) = delete;
  PlainTextFile& operator=(const PlainTextFile&) = delete;
};

platform::Status OpenPlainText(PlainTextFile& file, std::string_view path);
// Reads the next line, cut to maxLength characters. At the end of the file the line is
// empty and the result 0. LineEnded tells whether the line was ended (by a line end or
// a byte 26) or simply ran into the end of the file, as a line still being written does.
platform::Status ReadPlainLine(PlainTextFile& file, std::size_t maxLength, Text& line);
// eof is true when no further byte is left before the end of the file or a byte 26.
platform::Status PlainTextEof(PlainTextFile& file, bool& eof);
// File offset of the next byte the reader has not taken: the start of the next line,
// or, at the end, the size the file had when the end was found (past a byte 26).
[[nodiscard]] std::int64_t PlainTextPosition(const PlainTextFile& file);
platform::Status ClosePlainText(PlainTextFile& file);

}  // namespace tarnwell
