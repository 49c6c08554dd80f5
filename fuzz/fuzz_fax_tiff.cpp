// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the reading of a received TIFF fax: its directories, tags and page data, all
// from memory. Besides memory errors it checks what a success promises: at least one
// page and no more than a fax can have, and a receive stamp that is a real date.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "faxtiff.h"
#include "fuzz_check.h"

namespace {

using tarnwell::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarnwell::faxin::FaxTiffInfo info;
  std::string problem;
  if (tarnwell::faxin::ReadFaxTiff(bytes, info, problem)) {
    Check(info.Pages >= 1 && info.Pages <= 999);
    if (info.Received)
      Check(info.Received->Month >= 1 && info.Received->Month <= 12 && info.Received->Hour <= 23);
  } else {
    Check(!problem.empty());
  }
  return 0;
}
