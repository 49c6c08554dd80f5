// SPDX-License-Identifier: GPL-2.0-or-later
// Stored netmail message (*.msg): the FTS-0001 header, then the kludge lines and the
// body lines of the text.
#include <array>
#include <cstdio>
#include <vector>

#include "msgarea/msgheader.h"
#include "readers.h"
#include "render.h"

namespace tarnwell::dump {
namespace {

namespace mh = msgheader;
constexpr std::size_t kHeaderSize = mh::kSize;

// Attribute bits by value; bit 10 has no name.
constexpr std::array<const char*, 16> kAttributeNames = {
    "Private",
    "Crash",
    "Received",
    "Sent",
    "FileAttached",
    "InTransit",
    "Orphan",
    "KillSent",
    "Local",
    "HoldForPickup",
    nullptr,
    "FileRequest",
    "ReturnReceiptRequest",
    "IsReturnReceipt",
    "AuditRequest",
    "FileUpdateRequest",
};

std::string Attributes(std::uint16_t bits) {
  char raw[8];
  std::snprintf(raw, sizeof raw, "0x%04X", static_cast<unsigned>(bits));
  std::string text = raw;
  for (unsigned bit = 0; bit < 16; ++bit) {
    if ((bits & (1u << bit)) == 0) continue;
    text += ' ';
    text += kAttributeNames[bit] != nullptr ? kAttributeNames[bit] : "bit10";
  }
  return text;
}

std::string NetNode(std::string_view header, std::size_t netOffset, std::size_t nodeOffset) {
  return std::to_string(Word(header, netOffset)) + "/" + std::to_string(Word(header, nodeOffset));
}

void Section(std::string& out, const char* title, const std::vector<std::string_view>& lines) {
  out += title;
  out += " (" + std::to_string(lines.size()) + ")\n";
  for (std::string_view line : lines) out += line.empty() ? "\n" : "  " + Printable(line) + "\n";
}

}  // namespace

bool RenderMessage(std::string_view bytes, std::string& out, std::string& problem) {
  if (bytes.size() < kHeaderSize) {
    problem = "not a stored message: " + std::to_string(bytes.size()) +
              " bytes, less than the 190 of the header";
    return false;
  }
  const std::string_view header = bytes.substr(0, kHeaderSize);
  out += "Message header\n";
  out += Field("From", ZeroText(header.substr(mh::kFromName, mh::kFromNameSize)));
  out += Field("To", ZeroText(header.substr(mh::kToName, mh::kToNameSize)));
  out += Field("Subject", ZeroText(header.substr(mh::kSubject, mh::kSubjectSize)));
  out += Field("Date text", ZeroText(header.substr(mh::kDateTimeText, mh::kDateTimeTextSize)));
  out += Field("Times read", std::to_string(Word(header, mh::kTimesRead)));
  out += Field("Dest net/node", NetNode(header, mh::kDestNet, mh::kDestNode));
  out += Field("Orig net/node", NetNode(header, mh::kOrigNet, mh::kOrigNode));
  out += Field("Cost", std::to_string(Word(header, mh::kCost)));
  out += Field("Date written", DosStamp(Long(header, mh::kMsgDateStamp)));
  out += Field("Date arrived", DosStamp(Long(header, mh::kWriteStamp)));
  out += Field("Reply to", std::to_string(Word(header, mh::kReplyTo)));
  out += Field("Attributes", Attributes(Word(header, mh::kAttributes)));
  out += Field("Next reply", std::to_string(Word(header, mh::kNextReply)));

  // The text runs to the end of the file, or to a zero byte for programs that end it so.
  std::string_view text = bytes.substr(kHeaderSize);
  std::string note;
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
    note = "(the text ends at a zero byte at offset " + std::to_string(kHeaderSize + zero) + "; " +
           std::to_string(text.size() - zero - 1) + " bytes follow it)\n";
    text = text.substr(0, zero);
  }
  std::vector<std::string_view> kludges;
  std::vector<std::string_view> body;
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    const std::string_view line = text.substr(0, end);
    (line.starts_with('\x01') ? kludges : body).push_back(line);
    if (end == std::string_view::npos) {
      note = "(the last line has no carriage return)\n" + note;
      break;
    }
    text.remove_prefix(end + 1);
  }
  Section(out, "Kludge lines", kludges);
  Section(out, "Body lines", body);
  out += note;
  return true;
}

}  // namespace tarnwell::dump
