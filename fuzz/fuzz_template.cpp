// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the filling of template lines: tokens from a log entry and the configuration,
// then pad statements. The first input line gives the entry's texts and the sysop's
// and system's names, separated by "|", after eight bytes of numbers and the density;
// every further line is a template line, read for its faults too. Besides memory errors
// and hangs it checks that no pad statement survives, and that a line without an "@" is
// left as it is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "coverpage/template.h"
#include "coverpage/templatecheck.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "receivelog/faxlogentry.h"
#include "run/settings.h"
#include "support/shortstring.h"
#include "support/strutil.h"

using namespace tarnwell;

namespace {

using tarnwell::fuzz::Check;

// Takes the next piece up to delimiter (or the end) from input.
std::string_view NextPiece(std::string_view& input, char delimiter) {
  std::size_t end = input.find(delimiter);
  std::string_view piece = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return piece;
}

template <typename T>
T TakeNumber(std::string_view& input) {
  T value{};
  std::size_t n = input.size() < sizeof value ? input.size() : sizeof value;
  std::memcpy(&value, input.data(), n);
  input.remove_prefix(n);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static_cast<void>(fuzzing::InstallSilentPlatform());
  InitUpperCaseTable();
  ApplyDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  FaxLogEntry entry;
  std::string_view fields = NextPiece(input, '\n');
  entry.Density = fields.empty() ? ' ' : fields[0];
  if (!fields.empty()) fields.remove_prefix(1);
  entry.Pages = TakeNumber<std::int16_t>(fields);
  entry.BaudRate = TakeNumber<std::int16_t>(fields);
  entry.FileSize = TakeNumber<std::int32_t>(fields);
  TheSettings.SysopName = NextPiece(fields, '|');
  TheSettings.BbsName = NextPiece(fields, '|');
  entry.FileName = NextPiece(fields, '|');
  entry.FaxDate = NextPiece(fields, '|');
  entry.FaxTime = NextPiece(fields, '|');
  entry.TransferTime = NextPiece(fields, '|');
  entry.RemoteId = NextPiece(fields, '|');
  entry.Status = NextPiece(fields, '|');

  while (!input.empty()) {
    // The template reader hands out lines of at most 255 characters.
    const Text original(NextPiece(input, '\n'));
    Text line = original;
    FillTokens(line, entry);
    if (original.view().find('@') == std::string_view::npos) Check(line == original);
    // The faults a sysop is warned of are read from the same lines.
    static_cast<void>(TokenFaults(original));
    static_cast<void>(PadFaults(line));
    ApplyPadStatements(line);
    Check(LastPos("@pad", line) == 0);
  }
  return 0;
}
