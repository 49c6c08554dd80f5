// TIFF Class F fax files in memory, through libtiff: what a received file says about
// itself, and one multi-page file made from raw G3 pages. The bytes come and go as
// strings, so nothing half-written is ever on disk and the fuzz targets need no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::faxin {

struct FaxTiffInfo {
  std::uint32_t Pages = 0;
  bool Fine = false;            // first page: 150 lines per inch or more
  bool TwoDimensional = false;  // first page: T.4 with the 2-D option, or T.6
  std::optional<std::string> Description;  // ImageDescription: the sender's station id
  // DateTime ("YYYY:MM:DD HH:MM:SS") when present and well formed.
  struct Stamp {
    std::uint16_t Month, Day, Hour, Minute;
  };
  std::optional<Stamp> Received;
  std::optional<std::uint32_t> ReceiveSeconds;  // tag 34910
  std::optional<std::uint32_t> BitRate;         // from the session parameters, tag 34908
};

// Reads the pages and tags of a TIFF fax file and decodes every page once, so that a
// truncated or damaged file is refused. False with the reason in problem.
[[nodiscard]] bool ReadFaxTiff(std::string_view bytes, FaxTiffInfo& info, std::string& problem);

struct G3Page {
  std::string_view Data;  // as received: raw G3, either bit order, 1-D or 2-D
  bool Fine = false;
};

// Makes one TIFF Class F file of the pages, each page's G3 data kept as received.
// The coding, bit order and width of each page are found by decoding it; a page that
// does not decode is refused. twoDimensional tells whether the first page is 2-D.
[[nodiscard]] bool CombineG3Pages(const std::vector<G3Page>& pages, std::string_view description,
                                  std::string& tiff, bool& twoDimensional, std::string& problem);

// The signalling rate in bit/s held in tag 34908's encoded session parameters.
[[nodiscard]] std::optional<std::uint32_t> RateOfSessionParameters(std::uint32_t params);

}  // namespace tarnwell::faxin
