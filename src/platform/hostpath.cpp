// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/hostpath.h"

#include <array>

#include "platform/doserror.h"

namespace tarnwell::platform {
namespace {

constexpr std::array<std::uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Glob match of one half (base or extension): "*" any run, "?" any one character.
bool MatchHalf(std::string_view pattern, std::string_view text) {
  if (pattern == "*") return true;  // the usual half, and the slowest to walk
  std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(text[t]))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void SplitAtLastDot(std::string_view name, std::string_view& base, std::string_view& ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

}  // namespace

std::uint16_t MapDosPath(std::string_view path, const EnvLookup& env, std::string& hostPath) {
  hostPath.clear();
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    std::string name = "TARNWELL_DRIVE_";
    name += AsciiUpper(rest[0]);
    std::string root;
    if (!env(name, root) || root.empty()) return dos::kPathNotFound;
    rest.remove_prefix(2);
    hostPath = root;
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/' && hostPath.back() != '/') {
      hostPath += '/';
    }
  }
  for (char c : rest) hostPath += (c == '\\') ? '/' : c;
  return dos::kOk;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

namespace {

DosWildcard::Half KindOf(std::string_view half) {
  if (half == "*") return DosWildcard::Half::Any;
  return HasWildcards(half) ? DosWildcard::Half::Glob : DosWildcard::Half::Literal;
}

bool MatchKind(DosWildcard::Half kind, std::string_view pattern, std::string_view text) {
  switch (kind) {
    case DosWildcard::Half::Any: return true;
    case DosWildcard::Half::Literal: return EqualsIgnoreAsciiCase(pattern, text);
    case DosWildcard::Half::Glob: break;
  }
  return MatchHalf(pattern, text);
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  return DosWildcardMatch(SplitDosWildcard(pattern), name);
}

DosWildcard SplitDosWildcard(std::string_view pattern) {
  std::string_view base, ext;
  SplitAtLastDot(pattern, base, ext);
  return {std::string(base), std::string(ext), KindOf(base), KindOf(ext)};
}

// Walks the name once, from its end, to split it at its last dot.
bool DosWildcardWalk(const DosWildcard& pattern, std::string_view name) {
  const std::size_t n = name.size();
  if (n > 0 && n <= 2 && name[0] == '.' && name[n - 1] == '.') return false;  // "." and ".."
  std::size_t extStart = n;  // just after the last dot; 0 when there is none
  while (extStart > 0 && name[extStart - 1] != '.') --extStart;
  const std::string_view nameBase = extStart == 0 ? name : name.substr(0, extStart - 1);
  const std::string_view nameExt = extStart == 0 ? std::string_view() : name.substr(extStart);
  // The extension first: it is the short half, and the one that tells most names apart.
  return MatchKind(pattern.ExtKind, pattern.Ext, nameExt) &&
         MatchKind(pattern.BaseKind, pattern.Base, nameBase);
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (char ch : cp437) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out += ch;
      continue;
    }
    std::uint16_t cp = kCp437High[byte - 0x80];
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

namespace {

// The code page 437 byte of a character, or "?" where the code page has none.
char Cp437Of(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kCp437High.size(); ++i) {
    if (kCp437High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// The next character of text from at, when text is UTF-8 there: the shortest form of
// a character outside the surrogates and up to U+10FFFF. Moves at past it.
bool NextUtf8(std::string_view text, std::size_t& at, std::uint32_t& cp) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1FU, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0FU, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07U, least = 0x10000;
  } else {
    return false;
  }
  if (at + length > text.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80U) return false;
    cp = (cp << 6) | (next & 0x3FU);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  at += length;
  return true;
}

}  // namespace

std::string TextToCp437(std::string_view text) {
  bool ascii = true;
  bool utf8 = true;
  bool c1 = false;  // a byte 0x80-0x9F: a control in Latin-1, a letter in code page 437
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      ++at;
      continue;
    }
    ascii = false;
    if (byte <= 0x9F) c1 = true;
    std::uint32_t cp = 0;
    if (utf8 && !NextUtf8(text, at, cp)) utf8 = false;
    if (!utf8) ++at;
  }
  if (ascii || (!utf8 && c1)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t cp = static_cast<unsigned char>(text[at]);
    if (!utf8 || cp < 0x80 || !NextUtf8(text, at, cp)) ++at;
    out += Cp437Of(cp);
  }
  return out;
}

}  // namespace tarnwell::platform
