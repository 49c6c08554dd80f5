// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target uses to stop on a broken promise: a trap the fuzzer reports as a
// crash with the input that caused it.
#pragma once

namespace tarnwell::fuzz {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace tarnwell::fuzz
