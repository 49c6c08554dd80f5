// SPDX-License-Identifier: GPL-2.0-or-later
// TextReader: reads a text file line by line through a 1024-byte buffer of its own,
// sharing the file with other programs (read only, deny none, with the open retries).
// A carriage return ends a line, and so does a line feed that does not follow one (a
// line feed right after a carriage return is skipped), so CR LF, CR and LF files read
// alike. Bytes 0x1A are dropped wherever they stand; a line longer than 255 characters
// comes back in pieces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "support/sharedfile.h"
#include "support/shortstring.h"

namespace tarnwell {

inline constexpr std::uint16_t ReaderBufferSize = 1024;

class TextReader {
 public:
  std::array<char, ReaderBufferSize> Block{};
  std::uint16_t NextIndex = 1;   // 1-based index of the next byte to hand out
  std::uint16_t BlockCount = 0;  // valid bytes in Block; 0 at the end or after a failure
  SharedFile ReaderFile;
  bool GotData = false;
};

[[nodiscard]] std::unique_ptr<TextReader> NewReader();
[[nodiscard]] bool OpenReader(TextReader& reader, std::string_view name);
[[nodiscard]] Text ReadLine(TextReader& reader);
[[nodiscard]] bool LineWasRead(const TextReader& reader);
[[nodiscard]] bool CloseReader(TextReader& reader);
void DisposeReader(std::unique_ptr<TextReader>& reader);

}  // namespace tarnwell
