// SPDX-License-Identifier: GPL-2.0-or-later
#include "coverpage/templatecheck.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "coverpage/template.h"
#include "platform/hostpath.h"
#include "platform/platform.h"
#include "run/configlines.h"
#include "run/settings.h"
#include "support/strutil.h"
#include "support/textreader.h"

namespace tarnwell {
namespace {

constexpr std::string_view kPadForm = "write it as @padL(20,\"text\")";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Column(std::size_t at) {
  return "the pad statement at column " + std::to_string(at + 1);
}

// The token nearest to word when it is likely a slip of the pen, else "".
std::string_view NearestToken(std::string_view word) {
  std::string_view best;
  std::size_t bestDistance = (word.size() + 1) / 2;
  for (std::string_view known : kTemplateTokens) {
    const std::size_t distance = EditDistance(AsciiUpperCase(word), AsciiUpperCase(known));
    if (distance < bestDistance) {
      best = known;
      bestDistance = distance;
    }
  }
  return best;
}

// What is wrong with the pad statement at line[at] ("@pad"), or "" when nothing is.
std::string PadFault(std::string_view line, std::size_t at) {
  std::size_t i = at + kPadMarker.size();
  const auto ahead = [&](char c) { return i < line.size() && line[i] == c; };
  if (i >= line.size() || std::string_view("RLCrlc").find(line[i]) == std::string_view::npos) {
    return Column(at) + " has no R, L or C after @pad: " + std::string(kPadForm);
  }
  ++i;
  if (!ahead('(')) return Column(at) + " has no ( after its letter: " + std::string(kPadForm);
  ++i;
  const std::size_t digits = i;
  std::uint32_t width = 0;
  while (i < line.size() && IsDigit(line[i]))
    width = std::min<std::uint32_t>(width * 10 + (line[i++] - '0'), 100000);
  if (i == digits || !ahead(',')) {
    return Column(at) +
           " has a width that is not digits followed by a comma: " + std::string(kPadForm);
  }
  ++i;
  if (!ahead('"')) {
    return Column(at) +
           " has no quote right after its comma, so its text is lost: " + std::string(kPadForm);
  }
  ++i;
  const std::size_t end = line.find_first_of("\")", i);
  if (end == std::string_view::npos)
    return Column(at) + " has no closing quote: " + std::string(kPadForm);
  if (line[end] == ')') {
    return Column(at) + " holds a ) in its text, which is dropped: a text cannot hold one";
  }
  i = end + 1;
  if (!ahead(')'))
    return Column(at) + " has no ) after its closing quote: " + std::string(kPadForm);
  if (width > 255) {
    return Column(at) + " is " + std::to_string(width) + " wide, more than 255: it is taken as " +
           std::to_string(width % 256);
  }
  return "";
}

// Pad statements around the values the caller or the receive log gives, which may hold
// a ")" or a quote and then break the statement.
std::vector<std::string> VaryingValueNotes(std::string_view line) {
  std::vector<std::string> notes;
  for (std::size_t at = line.find(kPadMarker); at != std::string_view::npos;
       at = line.find(kPadMarker, at + 1)) {
    // The statement runs to the quote that closes its text.
    const std::size_t open = line.find('"', at);
    const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    const std::string_view statement =
        line.substr(at, close == std::string_view::npos ? close : close - at);
    for (std::string_view value : {token::kRemoteId, token::kFaxStatus}) {
      if (statement.find(value) == std::string_view::npos) continue;
      notes.push_back(Column(at) + " holds " + std::string(value) +
                      ", whose value may hold a ) or a quote and then breaks it: set it outside a "
                      "pad statement");
    }
  }
  return notes;
}

}  // namespace

std::vector<std::string> TokenFaults(std::string_view line) {
  std::vector<std::string> faults;
  std::size_t at = line.find('@');
  while (at != std::string_view::npos) {
    std::size_t end = at + 1;
    while (end < line.size() && IsLetter(line[end])) ++end;
    if (end == at + 1 || end >= line.size() || line[end] != '@') {
      at = line.find('@', at + 1);
      continue;
    }
    const std::string_view word = line.substr(at, end + 1 - at);
    if (std::find(kTemplateTokens.begin(), kTemplateTokens.end(), word) != kTemplateTokens.end()) {
      at = line.find('@', end + 1);
      continue;
    }
    const std::string_view nearest = NearestToken(word);
    faults.push_back("unknown token " + std::string(word) + ", left in the page as written" +
                     (nearest.empty() ? std::string(": the tokens are listed in tarnwell(1)")
                                      : ": did you mean " + std::string(nearest) + "?"));
    at = end;  // its closing "@" may open the next token
  }
  return faults;
}

std::vector<std::string> PadFaults(std::string_view line) {
  std::vector<std::string> faults;
  for (std::size_t at = line.find(kPadMarker); at != std::string_view::npos;
       at = line.find(kPadMarker, at + 1)) {
    if (std::string fault = PadFault(line, at); !fault.empty()) faults.push_back(std::move(fault));
  }
  return faults;
}

void CheckTemplateFile(std::string_view path, const ConfigPlace& place) {
  std::unique_ptr<TextReader> reader = NewReader();
  if (!OpenReader(*reader, path)) {
    const platform::Status& failure = reader->ReaderFile.Failure;
    const std::string cause = failure.HasCause() ? " (" + std::string(failure.Cause()) + ")" : "";
    NoteConfigFault(place, "COVERPAGE_TEMPLATE " + std::string(path) + " cannot be opened" + cause +
                               ": the run stops at its first fax");
    DisposeReader(reader);
    return;
  }
  ConfigPlace at{std::string(path), 0};
  Text line = ReadLine(*reader);
  while (LineWasRead(*reader)) {
    ++at.Line;
    const Text raw(platform::TextToCp437(line));
    Text named = raw;
    ReplaceAll(named, token::kBbsName, TheSettings.BbsName);
    ReplaceAll(named, token::kSysopName, TheSettings.SysopName);
    for (std::string& fault : TokenFaults(raw)) NoteConfigFault(at, std::move(fault));
    for (std::string& fault : PadFaults(named)) NoteConfigFault(at, std::move(fault));
    for (std::string& note : VaryingValueNotes(raw)) NoteConfigFault(at, std::move(note), false);
    line = ReadLine(*reader);
  }
  static_cast<void>(CloseReader(*reader));
  DisposeReader(reader);
}

}  // namespace tarnwell
