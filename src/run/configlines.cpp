// SPDX-License-Identifier: GPL-2.0-or-later
#include "run/configlines.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/hostpath.h"
#include "platform/platform.h"
#include "support/strutil.h"

namespace tarnwell {
namespace {

constexpr std::string_view kAddressForm =
    "write zone:net/node, then .point and @domain if any (2:250/100.1@fidonet)";

bool IsComment(std::string_view word) {
  return word.starts_with(';') || word.starts_with('%') || word.starts_with('#');
}

// Keywords whose value the run cannot do without, or does wrong without.
bool NeedsValue(std::string_view keyword) {
  static constexpr std::array<std::string_view, 7> kNeeded = {
      "FAXIN_LOG", "FAX_INBOUND", "NETMAIL_PATH", "LOG_FILE", "LOG_TYPE", "SYSOP_NAME", "ADDRESS"};
  return std::find(kNeeded.begin(), kNeeded.end(), keyword) != kNeeded.end();
}

bool IsFolder(std::string_view keyword) {
  return keyword == "FAX_INBOUND" || keyword == "FD_PATH" || keyword == "NETMAIL_PATH";
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void CheckUnknown(std::string_view word, const ConfigPlace& place) {
  const std::size_t tab = word.find('\t');
  if (tab != std::string_view::npos &&
      ConfigKeywordIndex(UpperCaseText(word.substr(0, tab))) < kConfigKeywords.size()) {
    NoteConfigFault(
        place,
        std::string(UpperCaseText(word.substr(0, tab)).view()) +
            " and its value are joined by a tab, so the line is ignored: put a space between them");
    return;
  }
  const Text upper = UpperCaseText(word);
  const std::string_view nearest = NearestKeyword(upper);
  std::string text = "unknown keyword " + std::string(word) + ", so the line is ignored: ";
  text += nearest.empty() ? "start a comment with ;" : "did you mean " + std::string(nearest) + "?";
  NoteConfigFault(place, std::move(text));
}

void CheckAddress(std::string_view rest, const ConfigPlace& place) {
  const Text word = AddressWord(rest);
  NetAddress address;
  if (word.empty()) {
    NoteConfigFault(place,
                    "ADDRESS has no value, so nothing is posted: " + std::string(kAddressForm));
  } else if (!ParseFullNetAddress(word, address)) {
    NoteConfigFault(place,
                    "ADDRESS " + std::string(word.view()) +
                        " is not an address, so nothing is posted: " + std::string(kAddressForm));
  } else if (address == kExampleAddress) {
    NoteConfigFault(
        place, "ADDRESS " + std::string(word.view()) +
                   " is the example of the shipped configuration, some other system's address: "
                   "give this system's own");
  } else if (address.Node == 0) {
    NoteConfigFault(place, "ADDRESS " + std::string(word.view()) +
                               " is node 0, the host of a net: give this system's own node number");
  }
}

void CheckLine(std::string_view line, const ConfigPlace& place) {
  const Text first = NthWord(1, line, kSpaceOnly);
  if (first.empty() || IsComment(first)) return;
  const Text keyword = UpperCaseText(first);
  const std::size_t index = ConfigKeywordIndex(keyword);
  if (index == kConfigKeywords.size()) {
    CheckUnknown(first, place);
    return;
  }
  const ConfigKeyword& entry = kConfigKeywords[index];
  const std::string name(entry.Name);
  const Text value = NthWord(2, line, kSpaceOnly);
  const std::uint8_t restStart = WordStart(2, line, kSpaceOnly);
  const std::string_view rest = restStart == 0 ? std::string_view() : line.substr(restStart - 1);

  if (entry.Takes != ConfigValue::None && value.empty() && NeedsValue(name)) {
    if (name != "ADDRESS") NoteConfigFault(place, name + " has no value");
  }
  if (entry.Takes == ConfigValue::Word) {
    const Text extra = NthWord(3, line, kSpaceOnly);
    if (!extra.empty() && !IsComment(extra)) {
      NoteConfigFault(place,
                      name + " takes one word, so everything from " + Quoted(extra) +
                          " on is ignored: a value cannot hold a space (begin a comment with ;)");
    }
    // A folder gains its separator, which counts in its length.
    const std::size_t length =
        value.size() + (IsFolder(name) && WithTrailingBackslash(value) != value ? 1 : 0);
    if (entry.MaxLength != 0 && length > entry.MaxLength) {
      NoteConfigFault(place, name + " is " + std::to_string(length) + " characters long" +
                                 (IsFolder(name) ? " with its separator" : "") +
                                 ": only the first " + std::to_string(entry.MaxLength) +
                                 " are kept; use a shorter path");
    } else if (name == "FAX_INBOUND" && length > kMaxInboundLength) {
      NoteConfigFault(
          place,
          "FAX_INBOUND is " + std::to_string(length) +
              " characters long with its separator: a cover page's subject holds " +
              std::to_string(kMaxInboundLength) +
              " before the fax file's name, so no fax is posted or entered; use a shorter path");
    }
    const Text style = UpperCaseText(value);
    if (name == "LOG_TYPE" && !value.empty() && style != "FD" && style != "BINK" &&
        style != "QUICK" && style != "DBRIDGE") {
      NoteConfigFault(place,
                      "LOG_TYPE " + std::string(value.view()) +
                          " is none of FD, BINK, QUICK and DBRIDGE, so the style stays as it was");
    }
  } else if (name == "ADDRESS") {
    CheckAddress(rest, place);
  } else if (entry.Takes == ConfigValue::Rest) {
    const std::size_t length = platform::TextToCp437(rest).size();
    const std::size_t kept = name == "SYSOP_NAME" ? kMaxAddresseeLength : entry.MaxLength;
    if (length > kept) {
      NoteConfigFault(place, name + " is " + std::to_string(length) +
                                 " characters long: only the first " + std::to_string(kept) +
                                 (name == "SYSOP_NAME" ? " reach a message" : " are kept"));
    }
  }
}

}  // namespace

void NoteConfigFault(const ConfigPlace& place, std::string text, bool error) {
  if (place.File.empty()) return;
  TheConfigRecord.Faults.push_back({place, std::move(text), error, {}});
}

Text AddressWord(std::string_view rest) {
  const std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return Text();
  const std::string_view from = rest.substr(start);
  return Text(from.substr(0, from.find_first_of(" \t")));
}

std::string_view NearestKeyword(std::string_view word) {
  std::string_view best;
  std::size_t bestDistance = (word.size() + 1) / 2 + 1;
  for (const ConfigKeyword& keyword : kConfigKeywords) {
    const std::size_t distance = EditDistance(word, keyword.Name);
    if (distance < bestDistance) {
      best = keyword.Name;
      bestDistance = distance;
    }
  }
  return best;
}

void CheckConfigurationLine(std::string_view line, const ConfigPlace& place) {
  if (place.File.empty()) return;
  std::vector<ConfigFault>& faults = TheConfigRecord.Faults;
  const std::size_t before = faults.size();
  CheckLine(line, place);
  const std::size_t index = ConfigKeywordIndex(UpperCaseText(NthWord(1, line, kSpaceOnly)));
  for (std::size_t i = before; i < faults.size() && index < kConfigKeywords.size(); ++i) {
    faults[i].Keyword = kConfigKeywords[index].Name;
  }
}

void WarnOfConfigFaults(std::string_view program, const std::vector<std::string_view>& only) {
  for (const ConfigFault& fault : TheConfigRecord.Faults) {
    if (!only.empty() && !fault.Keyword.empty() &&
        std::find(only.begin(), only.end(), fault.Keyword) == only.end()) {
      continue;
    }
    platform::Current().ErrorWriteLine(std::string(program) + ": " + PlaceText(fault.Place) +
                                       ": warning: " + fault.Text);
  }
}

}  // namespace tarnwell
