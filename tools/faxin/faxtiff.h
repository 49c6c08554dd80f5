// SPDX-License-Identifier: GPL-2.0-or-later
// TIFF Class F fax files in memory, through libtiff: what a received file says about
// itself, and one multi-page file made from raw G3 pages. The bytes come and go as
// strings, so nothing half-written is ever on disk and the fuzz targets need no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "g3decode.h"
#include "receivelog/columns.h"

namespace tarnwell::faxin {

// Bounds on one fax, checked before its pages are decoded. They hold a fax far beyond
// any real one in pages and pixels (100 fine A4 pages take 400 million pixels), and
// the file of 100 fine A4 pages dense with text (some 15 MB in 1-D coding, 12 MB with
// the 2-D option, 9 MB in T.6). A fax file is smaller than the largest size the
// receive log's size column shows, so that the cover page and the history show its
// size true. The decoding of whatever the bounds let pass takes well under 10 seconds
// and 64 MB (bench/faxin_decode.cpp): a TIFF file's strips may not share their bytes,
// so its decoding is bounded by its size; raw pages are searched for their coding,
// which may take several passes over data made to decode in many codings at once.
inline constexpr std::uint32_t kMaxPages = 999;
inline constexpr std::uint64_t kMaxFaxBytes = kLargestLoggedSize;    // a TIFF file, as read or made
inline constexpr std::uint64_t kMaxRawFaxBytes = kMaxFaxBytes;       // all raw pages of a fax
inline constexpr std::uint64_t kMaxRawPageBytes = 8u * 1024 * 1024;  // one raw page
inline constexpr std::uint32_t kMaxPageWidth = 4864;                 // A3 at 400 pixels per inch
inline constexpr std::uint64_t kMaxPageArea = 40'000'000;            // pixels of one page
inline constexpr std::uint64_t kMaxFaxArea = 2'000'000'000;          // pixels of all pages together
// What a file beyond kMaxFaxBytes is, in messages.
inline constexpr std::string_view kFaxBytesBound = "16 MB or more";
static_assert(kMaxFaxBytes + 1 == 16u * 1024 * 1024);

struct FaxTiffInfo {
  std::uint32_t Pages = 0;
  bool Fine = false;            // first page: 150 lines per inch or more
  bool TwoDimensional = false;  // first page: T.4 with the 2-D option, or T.6
  // The first line of the first page's ImageDescription: the sender's station id.
  std::optional<std::string> Description;
  // The first page's DateTime ("YYYY:MM:DD HH:MM:SS", or with slashes in the date) when
  // present and well formed.
  struct Stamp {
    std::uint16_t Month, Day, Hour, Minute;
  };
  std::optional<Stamp> Received;
  std::optional<std::uint32_t> ReceiveSeconds;  // the sum of the pages' FaxRecvTime (34910)
  // The first page's FaxRecvParams (34908), else the rate of its FaxDcs (34911).
  std::optional<std::uint32_t> BitRate;
};

// Whether the bytes start as a TIFF file does (classic or BigTIFF, either byte order).
[[nodiscard]] bool IsTiff(std::string_view bytes);

// Reads the pages and tags of a TIFF fax file and decodes every page once, so that a
// truncated or damaged file is refused, as is one whose chain of pages loops or that
// is beyond the bounds above. False with the reason in problem.
[[nodiscard]] bool ReadFaxTiff(std::string_view bytes, FaxTiffInfo& info, std::string& problem);

struct G3Page {
  G3Page() = default;
  G3Page(std::string data, bool fine, std::string name = "")
      : Data(std::move(data)), Fine(fine), Name(std::move(name)) {}

  std::string Data;  // as received: raw G3, either bit order, 1-D or 2-D
  bool Fine = false;
  std::string Name;  // what messages call the page (its file); "page N" when empty
};

// Makes one TIFF Class F file of the pages, each page's G3 data kept as received.
// The coding, bit order and width of each page are those of its best decode; a page
// that is a TIFF file, one that does not decode, one longer than kMaxPageRows and pages
// beyond the bounds above are refused. twoDimensional tells whether the first page is
// 2-D. Each page's data is let go once it is written, so the pages and the file are
// not both whole in memory.
[[nodiscard]] bool CombineG3Pages(std::vector<G3Page> pages, std::string_view description,
                                  std::string& tiff, bool& twoDimensional, std::string& problem);

// The signalling rate in bit/s held in tag 34908's encoded session parameters, in
// either of HylaFAX's encodings.
[[nodiscard]] std::optional<std::uint32_t> RateOfSessionParameters(std::uint32_t params);

// The signalling rate in bit/s that a DCS frame (tag 34911, as spandsp writes it:
// "00 46 1F 22") sets.
[[nodiscard]] std::optional<std::uint32_t> RateOfDcs(std::string_view dcs);

}  // namespace tarnwell::faxin
