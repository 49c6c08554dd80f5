// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/msgidserial.h"

#include <algorithm>
#include <array>

#include "msgarea/datetime.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/shortstring.h"

namespace tarnwell {
namespace {

constexpr int kLockTries = 150;
constexpr std::uint32_t kLockPause = 100;  // milliseconds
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

std::uint16_t OpenOrMake(std::string_view path, platform::FileHandle& file) {
  std::uint16_t code = Host().Open(path, platform::kOpenReadWrite, file);
  if (code != dos::kFileNotFound) return code;
  code = Host().CreateNew(path, file, platform::OtherCases::Unused);
  return code == dos::kFileExists ? Host().Open(path, platform::kOpenReadWrite, file).Code() : code;
}

// Reserves [start, start + block) in the folder's file, start above every serial
// reserved there and at least now: false when the file cannot be used.
bool Reserve(std::string_view folder, std::uint32_t now, std::uint32_t& start) {
  const Text path = Cat({folder, kMsgIdSerialFile});
  platform::FileHandle file = platform::kNoFile;
  if (OpenOrMake(path, file) != dos::kOk) return false;
  std::uint16_t code = dos::kLockViolation;
  for (int attempt = 0; attempt < kLockTries && code == dos::kLockViolation; ++attempt) {
    if (attempt > 0) Host().SleepMilliseconds(kLockPause);
    code = Host().Lock(file, 0, 0);
  }
  // A file system without locks (1) still keeps the serials of one instance apart.
  bool reserved = code == dos::kOk || code == dos::kInvalidFunction;
  std::array<char, kDigits> digits{};
  std::uint32_t got = 0;
  if (reserved)
    reserved = Host().Seek(file, 0) == dos::kOk &&
               Host().Read(file, digits.data(), kDigits, got) == dos::kOk;
  if (reserved) {
    const std::uint32_t last = ParseHex(digits, got);
    start = std::max(last + 1, now);
    const Text text = Cat({LowerAscii(HexLong(start + kMsgIdSerialBlock - 1)), "\n"});
    std::uint32_t written = 0;
    reserved = Host().Seek(file, 0) == dos::kOk &&
               Host().Write(file, text.view().data(), text.size(), written) == dos::kOk &&
               written == text.size() && Host().Truncate(file, text.size()) == dos::kOk &&
               Host().Sync(file) == dos::kOk;
  }
  static_cast<void>(Host().Close(file));  // the lock goes with it
  return reserved;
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
