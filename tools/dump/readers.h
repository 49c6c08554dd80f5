// SPDX-License-Identifier: GPL-2.0-or-later
// One reader per file kind. Each takes a whole file's bytes and either appends its
// readable form to out and returns true, or returns false with the reason in problem
// (the file is too short to be of that kind).
#pragma once

#include <string>
#include <string_view>

namespace tarnwell::dump {

// A stored netmail message: the 190-byte header, then the text in CR-ended lines.
[[nodiscard]] bool RenderMessage(std::string_view bytes, std::string& out, std::string& problem);

// An inbound history file: 102-byte records.
[[nodiscard]] bool RenderHistory(std::string_view bytes, std::string& out, std::string& problem);

// A last-call file: one 224-byte record.
[[nodiscard]] bool RenderLastCall(std::string_view bytes, std::string& out, std::string& problem);

}  // namespace tarnwell::dump
