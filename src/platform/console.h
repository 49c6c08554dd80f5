// SPDX-License-Identifier: GPL-2.0-or-later
// Console output as the program uses it: whole lines in code page 437 and a colour.
// A break noticed here writes "^C" and ends the run with exit code 255; a failed
// console write ends the process as a run-time error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace tarnwell {

inline constexpr int kExitBreak = 255;

void ConsoleLine(std::string_view cp437);
void SetColour(std::uint8_t attr);

// Ends the process after an input/output failure that no caller handles: a one-line
// report on the error stream and the explanation of its cause (below), then the DOS
// error number as exit code.
[[noreturn]] void RuntimeError(const platform::Status& failure);

// Explains on the error stream the cause of a failure, when it came with one, as
// "<program>: <operation>: <host path>: <cause>" (see platform::Status::Text), so that a
// sysop reading the service's journal sees which file or folder failed and why.
void ExplainFailure(const platform::Status& failure, std::string_view program = "tarnwell");

}  // namespace tarnwell
