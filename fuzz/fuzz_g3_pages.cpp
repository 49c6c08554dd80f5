// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the combining of raw G3 pages into one TIFF file. The input is the pages one
// after the other, each ended by the marker below (seeds: pages made by pbm2g3 in both
// bit orders). Besides memory errors it checks that a combined file reads back as a
// TIFF fax with every page and the coding the combining reported.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faxtiff.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kPageEnd =
    "\xFF"
    "PAGE"
    "\xFF";

using tarnwell::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<tarnwell::faxin::G3Page> pages;
  while (!input.empty() && pages.size() < 8) {
    const std::size_t end = input.find(kPageEnd);
    // A page's first byte chooses its resolution, as the page file's name would.
    const std::string_view page = input.substr(0, end);
    pages.push_back({std::string(page), !page.empty() && (page[0] & 1) != 0});
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kPageEnd.size());
  }
  std::string tiff;
  bool twoD = false;
  std::string problem;
  const std::size_t count = pages.size();
  const bool fine = !pages.empty() && pages[0].Fine;
  if (!tarnwell::faxin::CombineG3Pages(std::move(pages), "fuzz \x01 sender", tiff, twoD, problem)) {
    Check(!problem.empty() && tiff.empty());
    return 0;
  }
  tarnwell::faxin::FaxTiffInfo info;
  Check(tarnwell::faxin::ReadFaxTiff(tiff, info, problem));
  Check(info.Pages == count);
  Check(info.TwoDimensional == twoD);
  Check(info.Fine == fine);
  return 0;
}
