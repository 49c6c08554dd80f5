// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/netaddress.h"

#include "support/strutil.h"

namespace tarnwell {

namespace {

// One part of an address, blanks around it removed, read as a whole number. A part
// that converts is kept as its low 16 bits, with no range check (65536 gives 0, -1
// gives 65535); one that does not gives 0.
bool ConvertPart(std::string_view text, std::uint16_t& part) {
  std::int32_t value = 0;
  std::uint16_t errorPosition = 0;
  bool ok = ConvertNumber(StripBoth(text, ' '), value, errorPosition);
  part = ok ? static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFU) : 0;
  return ok;
}

// Reads the decimal number at the start of text, up to 65535, and moves text past it.
bool TakeNumber(std::string_view& text, std::uint16_t& number) {
  std::size_t digits = 0;
  std::uint32_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
    if (value > 0xFFFFU) return false;
    ++digits;
  }
  if (digits == 0) return false;
  number = static_cast<std::uint16_t>(value);
  text.remove_prefix(digits);
  return true;
}

bool TakeSeparator(std::string_view& text, char separator) {
  if (text.empty() || text.front() != separator) return false;
  text.remove_prefix(1);
  return true;
}

bool IsDomain(std::string_view domain) {
  if (domain.empty()) return false;
  for (char c : domain) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

bool ParseFullNetAddress(std::string_view text, NetAddress& result) {
  NetAddress parsed;
  if (!TakeNumber(text, parsed.Zone) || parsed.Zone == 0 || !TakeSeparator(text, ':') ||
      !TakeNumber(text, parsed.Net) || !TakeSeparator(text, '/') ||
      !TakeNumber(text, parsed.Node)) {
    return false;
  }
  if (TakeSeparator(text, '.') && !TakeNumber(text, parsed.Point)) return false;
  if (!text.empty() && (!TakeSeparator(text, '@') || !IsDomain(text))) return false;
  result = parsed;
  return true;
}

Text FormatNetAddress(const NetAddress& address) {
  Text text =
      Cat({IntToText(address.Zone), ":", IntToText(address.Net), "/", IntToText(address.Node)});
  if (address.Point != 0) text += Cat({".", IntToText(address.Point)});
  return text;
}

bool ParseNetAddress(std::string_view text, const NetAddress& defaults, NetAddress& result) {
  // defaults and result may be one record: read every default before anything is set.
  const NetAddress fallback = defaults;
  NetAddress parsed;
  bool error = false;

  const Text prepared = StripBoth(AsciiUpperCase(text), ' ');
  std::string_view rest = prepared.view();

  // The searches run in a fixed order: ":" in the whole text, "/" in what follows the
  // ":", "." in what follows the "/".
  if (std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    if (!ConvertPart(rest.substr(0, colon), parsed.Zone)) error = true;
    rest = rest.substr(colon + 1);
  } else {
    parsed.Zone = fallback.Zone;
  }

  if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    if (!ConvertPart(rest.substr(0, slash), parsed.Net)) error = true;
    rest = rest.substr(slash + 1);
  } else {
    parsed.Net = fallback.Net;
  }

  // The point is never taken from the defaults, and a point that does not convert is
  // simply 0.
  if (std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
    static_cast<void>(ConvertPart(rest.substr(dot + 1), parsed.Point));
    rest = rest.substr(0, dot);
  } else {
    parsed.Point = 0;
  }

  const Text node = StripBoth(rest, ' ');
  if (!node.empty()) {
    if (!ConvertPart(node, parsed.Node)) error = true;
  } else {
    parsed.Node = fallback.Node;
  }

  result = parsed;
  return !error;
}

}  // namespace tarnwell
