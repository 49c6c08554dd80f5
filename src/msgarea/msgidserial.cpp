// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/msgidserial.h"

#include <algorithm>
#include <array>

#include "msgarea/datetime.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/sharedfile.h"
#include "support/shortstring.h"

namespace tarnwell {
namespace {

constexpr std::size_t kDigits = 8;

// The block of this process: [Next, End) of folder.
struct Block {
  Text Folder;
  std::uint32_t Next = 0;
  std::uint32_t End = 0;
  bool Any = false;  // a block was reserved, or serials handed out
};
Block gBlock;

platform::Platform& Host() { return platform::Current(); }

std::uint32_t ParseHex(const std::array<char, kDigits>& digits, std::uint32_t got) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < got; ++i) {
    const char c = digits[i];
    const int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (nibble < 0) return 0;
    value = (value << 4) | static_cast<std::uint32_t>(nibble);
  }
  return got == kDigits ? value : 0;
}

// Reserves [start, start + block) in the folder's file, start above every serial
// reserved there and at least now: false when the file cannot be used.
bool Reserve(std::string_view folder, std::uint32_t now, std::uint32_t& start) {
  SharedFile file;
  std::uint16_t code = dos::kOk;
  const OpenOrCreate opened = SharedOpenOrCreate(file, Cat({folder, kMsgIdSerialFile}), code);
  if (opened != OpenOrCreate::Opened && opened != OpenOrCreate::Created) return false;
  // A file system without locks still keeps the serials of one instance apart.
  if (!SharedLock(file, 0, 0).Ok()) return false;
  std::array<char, kDigits> digits{};
  std::uint16_t got = 0;
  if (!SharedSeek(file, 0) || !SharedRead(file, digits.data(), kDigits, got)) return false;
  start = std::max(ParseHex(digits, got) + 1, now);
  const Text text = Cat({LowerAscii(HexLong(start + kMsgIdSerialBlock - 1)), "\n"});
  // The lock goes with the file, closed on the way out.
  return SharedSeek(file, 0) &&
         SharedWrite(file, text.view().data(), static_cast<std::uint16_t>(text.size())) &&
         Host().Truncate(file.Handle, static_cast<std::int64_t>(text.size())).Ok() &&
         Host().Sync(file.Handle).Ok();
}

}  // namespace

Text UniqueMsgIdLine(const NetAddress& address, std::string_view folder) {
  const std::uint32_t now = MsgIdValue(CurrentDosDateTime(), platform::Current().TickCount());
  return MsgIdLine(address, NextMsgIdSerial(folder, now));
}

std::uint32_t NextMsgIdSerial(std::string_view folder, std::uint32_t now) {
  Block& b = gBlock;
  if (b.Any && b.Folder == folder && b.Next != b.End) return b.Next++;
  // Never below a serial this process handed out already.
  const std::uint32_t least = std::max(now, b.Any ? b.Next : 0);
  std::uint32_t start = 0;
  if (Reserve(folder, least, start)) {
    b.Next = start;
  } else {
    // The file cannot be used: this process's serials still rise.
    b.Next = least;
  }
  b.Folder = folder;
  b.End = b.Next + kMsgIdSerialBlock;
  b.Any = true;
  return b.Next++;
}

}  // namespace tarnwell
