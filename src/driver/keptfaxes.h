// SPDX-License-Identifier: GPL-2.0-or-later
// Faxes a run keeps in the receive log for a later run (a page that failed, an early
// end) are told on standard error, so that cron and the journal show them, and with
// --kept-exit=N the run then ends with exit code N in place of 0.
#pragma once

#include <string_view>

namespace tarnwell {

// The exit code of a run that keeps faxes and would otherwise end with 0.
void SetKeptExitCode(int code);

// Counts the finished faxes waiting in the log at path; when there are any, says so on
// standard error and returns the kept-exit code in place of a code of 0. Any other
// code is returned as it is. Silent on the console, for it runs at early ends too.
[[nodiscard]] int TellKeptFaxes(std::string_view path, int code);

// Notes, at the end of a pass that kept its log, what TellKeptFaxes says, for the exit
// code of the normal end.
void NoteKeptFaxes(std::string_view path);
// 0, or the kept-exit code when the pass kept faxes.
[[nodiscard]] int NormalEndCode();

}  // namespace tarnwell
