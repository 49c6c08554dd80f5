// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the raw-page decoder on its own (seeds: random bytes, and pages made by pbm2g3
// in both bit orders). Besides memory errors it checks what a decode promises: no more
// rows than a page may have, bad rows among them only, and a found coding that decodes
// the same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "g3decode.h"

namespace {

using tarnwell::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarnwell::faxin::G3Coding coding;
  tarnwell::faxin::G3Decode decode;
  const bool found = tarnwell::faxin::FindG3Coding(bytes, coding, decode);
  Check(decode.Rows <= tarnwell::faxin::kMaxPageRows);
  Check(decode.BadRows <= decode.Rows && decode.LongestBadRun <= decode.BadRows);
  if (found) {
    Check(!decode.TooLong && decode.Rows - decode.BadRows >= tarnwell::faxin::kMinGoodRows);
    const tarnwell::faxin::G3Decode again = tarnwell::faxin::DecodeG3(bytes, coding);
    Check(again.Rows == decode.Rows && again.BadRows == decode.BadRows);
  }
  return 0;
}
