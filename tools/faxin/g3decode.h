// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding of raw T.4 (Group 3) page data as a fax modem hands it over: rows that
// each follow an EOL code, 1-D (Modified Huffman) or with the 2-D option (Modified
// READ, a tag bit after every EOL), in either bit order. The decoder does not draw the
// page; it tells how many rows the data holds, which of them decode to the page width,
// and which coding, bit order and width the data is in.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwell::faxin {

// The page widths T.4 defines at 8 pixels per mm: A4, B4 and A3, and the narrower
// A5 and A6.
inline constexpr std::uint32_t kT4Widths[] = {1728, 2048, 2432, 1216, 864};

// The most rows a page may have: about two metres at fine resolution. A longer page is
// refused, never cut.
inline constexpr std::uint32_t kMaxPageRows = 16384;

struct G3Coding {
  std::uint32_t Width = 1728;
  bool LsbFirst = true;  // the first bit of the data is each byte's least significant
  bool TwoDimensional = false;
};

struct G3Decode {
  std::uint32_t Rows = 0;     // up to the last row that decoded to the width
  std::uint32_t BadRows = 0;  // of those, rows that did not
  std::uint32_t LongestBadRun = 0;
  bool TooLong = false;  // the data holds more than kMaxPageRows rows
};

// Decodes data in one coding; stops early once the rows are plainly not in it.
[[nodiscard]] G3Decode DecodeG3(std::string_view data, const G3Coding& coding);

// Finds the coding in which the data decodes best: the most rows that decode to the
// width, over both bit orders, 1-D and 2-D and every width of T.4. On a tie the coding
// earlier in that order wins (LSB first, as mgetty-fax stores its pages; 1-D; the wider
// page). False when no coding gives a page: fewer than kMinGoodRows good rows, or more
// bad rows than half the good ones; or when the page is too long (decode.TooLong).
inline constexpr std::uint32_t kMinGoodRows = 16;
[[nodiscard]] bool FindG3Coding(std::string_view data, G3Coding& coding, G3Decode& decode);

}  // namespace tarnwell::faxin
