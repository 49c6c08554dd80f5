// SPDX-License-Identifier: GPL-2.0-or-later
// Pure helpers of the Linux host layer: DOS paths to host paths, DOS wildcards, and
// code page 437 to UTF-8. They touch no file; the parts of the Linux platform use them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwell::platform {

// Looks up an environment variable; false when it is not set.
using EnvLookup = std::function<bool(std::string_view name, std::string& value)>;

// Turns a DOS-style or host-style path into a host path, without touching the disk:
// "\" becomes "/", and a leading drive "X:" is replaced by the directory named by
// TARNWELL_DRIVE_X (letter upper-cased). "X:NAME" and "X:\NAME" both resolve inside
// that directory. Returns 3 (path not found) for a drive without such a variable.
[[nodiscard]] std::uint16_t MapDosPath(std::string_view path, const EnvLookup& env,
                                       std::string& hostPath);

[[nodiscard]] bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
[[nodiscard]] bool HasWildcards(std::string_view name);

// DOS wildcard match, letter case ignored. Name and pattern are split at their last
// dot into base and extension (no dot: empty extension); "*" matches any run of
// characters and "?" any one character within its half. So "*.MSG" matches 7.msg but
// not 7.msg.bak, and "*" matches only names without an extension.
[[nodiscard]] bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// The same pattern split once, for matching many names against it.
struct DosWildcard {
  // How a half matches: any text ("*"), its own text ignoring case, or as a glob.
  enum class Half : std::uint8_t { Any, Literal, Glob };
  std::string Base;
  std::string Ext;
  Half BaseKind = Half::Glob;
  Half ExtKind = Half::Glob;
};
[[nodiscard]] DosWildcard SplitDosWildcard(std::string_view pattern);
// Any pattern, half by half.
[[nodiscard]] bool DosWildcardWalk(const DosWildcard& pattern, std::string_view name);

// Called for every entry of a folder searched: "*.MSG", the usual pattern, is matched
// here at once. The name ends in a dot and those letters, in any case; they hold no
// dot, so that dot is the last one.
[[nodiscard]] inline bool DosWildcardMatch(const DosWildcard& pattern, std::string_view name) {
  const std::size_t ext = pattern.Ext.size(), n = name.size();
  if (pattern.BaseKind != DosWildcard::Half::Any || pattern.ExtKind != DosWildcard::Half::Literal ||
      ext == 0) {
    return DosWildcardWalk(pattern, name);
  }
  if (n <= ext || name[n - ext - 1] != '.') return false;
  for (std::size_t i = 0; i < ext; ++i) {
    const char a = name[n - ext + i], b = pattern.Ext[i];
    if (a != b && (a | 0x20) != (b | 0x20)) return false;
    if (a != b && ((a | 0x20) < 'a' || (a | 0x20) > 'z')) return false;  // not letters
  }
  return true;
}

// Code page 437 text as UTF-8: bytes below 0x80 unchanged, 0x80-0xFF as their
// code page 437 characters (0xFE is U+25A0).
[[nodiscard]] std::string Cp437ToUtf8(std::string_view cp437);

// The other way, for text a sysop wrote on this host: UTF-8 as code page 437, and text
// that is not UTF-8 as Latin-1, each character the code page lacks as "?". Text that is
// not UTF-8 and holds a byte 0x80-0x9F (a control in Latin-1, a letter in code page
// 437) was written in code page 437 already and stays as it is; so does plain ASCII.
[[nodiscard]] std::string TextToCp437(std::string_view text);

}  // namespace tarnwell::platform
