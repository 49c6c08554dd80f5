// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the splitting of fax log lines into their columns. The input is a run of log
// lines separated by line feeds, parsed one after the other into one entry as the pass
// does. Besides memory errors it checks what the columns promise: the entry holds the
// line, the file name is trimmed, the density only follows lines longer than 32
// characters, and a call is finished exactly when its line is 79 characters long and
// ends in FINISHED in any letter case.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "receivelog/columns.h"
#include "support/shortstring.h"
#include "support/strutil.h"

using namespace tarnwell;

namespace {

using tarnwell::fuzz::Check;

bool IsFinished(const FaxLogEntry& entry) { return AsciiUpperCase(entry.Status) == "FINISHED"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static_cast<void>(fuzzing::InstallSilentPlatform());
  InitUpperCaseTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FaxLogEntry entry;
  entry.HeaderLine1 = "first header";
  entry.HeaderLine2 = "second header";
  while (true) {
    std::size_t end = input.find('\n');
    // A log line is read as at most 255 characters.
    const Text line(input.substr(0, end));
    const char densityBefore = entry.Density;

    ParseFaxLine(line, entry);

    Check(entry.EntryLine == line);
    Check(entry.HeaderLine1 == "first header" && entry.HeaderLine2 == "second header");
    Check(entry.Density == (line.size() > 32 ? line[31] : densityBefore));
    Check(entry.FileName.empty() ||
          (entry.FileName[0] != ' ' && entry.FileName[entry.FileName.size() - 1] != ' '));
    const bool finishedLine =
        line.size() == 79 && AsciiUpperCase(line.view().substr(71)) == "FINISHED";
    Check(IsFinished(entry) == finishedLine);

    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return 0;
}
