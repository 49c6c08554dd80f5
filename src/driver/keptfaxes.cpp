// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/keptfaxes.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/doserror.h"
#include "platform/platform.h"
#include "receivelog/columns.h"
#include "receivelog/faxlogentry.h"
#include "support/plaintext.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

std::optional<int> gKeptExitCode;
int gNormalEndCode = 0;

// The finished faxes in the log at path (none when it cannot be read).
std::uint32_t WaitingFaxes(std::string_view path) {
  PlainTextFile log;
  if (OpenPlainText(log, path) != dos::kOk) return 0;
  std::uint32_t waiting = 0;
  Text line;
  for (int header = 0; header < 2; ++header) {
    if (ReadPlainLine(log, kReceiveLogHeaderLength, line) != dos::kOk) return 0;
  }
  for (;;) {
    bool eof = false;
    if (PlainTextEof(log, eof) != dos::kOk || eof) break;
    if (ReadPlainLine(log, kReceiveLogLineLength, line) != dos::kOk) break;
    FaxLogEntry entry;
    ParseFaxLine(line, entry);
    if (AsciiUpperCase(entry.Status) == "FINISHED") ++waiting;
  }
  return waiting;
}

}  // namespace

void SetKeptExitCode(int code) { gKeptExitCode = code; }

int TellKeptFaxes(std::string_view path, int code) {
  const std::uint32_t waiting = WaitingFaxes(path);
  if (waiting == 0) return code;
  platform::Current().ErrorWriteLine("tarnwell: " + std::to_string(waiting) +
                                     (waiting == 1 ? " fax waits in " : " faxes wait in ") +
                                     std::string(path) + " for the next run");
  return code == 0 && gKeptExitCode ? *gKeptExitCode : code;
}

void NoteKeptFaxes(std::string_view path) { gNormalEndCode = TellKeptFaxes(path, 0); }

int NormalEndCode() { return gNormalEndCode; }

}  // namespace tarnwell
