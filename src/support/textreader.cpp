// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/textreader.h"

#include "platform/doserror.h"
#include "platform/platform.h"

namespace tarnwell {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFileMark = 26;
constexpr std::size_t kMaxLine = Text::kMax;

// Reads the next block of up to 1024 bytes; a failed read counts as the end.
void FillBlock(TextReader& reader) {
  std::uint16_t got = 0;
  if (!SharedRead(reader.ReaderFile, reader.Block.data(), ReaderBufferSize, got)) got = 0;
  reader.BlockCount = got;
  reader.NextIndex = 1;
}

// Hands out the next byte (0 once the block is empty) and refills the block as soon as
// its last byte is gone, so BlockCount tells right away whether more bytes follow.
char NextByte(TextReader& reader) {
  char byte = reader.BlockCount > 0 ? reader.Block[reader.NextIndex - 1] : '\0';
  ++reader.NextIndex;
  if (reader.NextIndex > reader.BlockCount) FillBlock(reader);
  return byte;
}

// The byte NextByte would hand out next, if any is left.
bool PeekByte(const TextReader& reader, char& byte) {
  if (reader.BlockCount == 0) return false;
  byte = reader.Block[reader.NextIndex - 1];
  return true;
}

}  // namespace

std::unique_ptr<TextReader> NewReader() { return std::make_unique<TextReader>(); }

bool OpenReader(TextReader& reader, std::string_view name) {
  reader.GotData = false;
  reader.BlockCount = 0;
  reader.NextIndex = 1;
  if (!SharedOpenMode(reader.ReaderFile, name, platform::kOpenReadOnly)) return false;
  FillBlock(reader);
  reader.GotData = reader.BlockCount > 0;
  return true;
}

// A carriage return ends a line, and so does a line feed that does not come right
// after one: files with CR LF, CR or LF line ends read alike. Bytes 26 are dropped.
Text ReadLine(TextReader& reader) {
  Text line;
  reader.GotData = false;
  for (;;) {
    char byte = NextByte(reader);
    if (byte == kCarriageReturn) {
      reader.GotData = true;
      char next = 0;
      if (PeekByte(reader, next) && next == kLineFeed) static_cast<void>(NextByte(reader));
      return line;
    }
    if (byte == kLineFeed) {
      reader.GotData = true;
      return line;
    }
    if (byte == kEndOfFileMark) continue;
    if (byte == '\0' && reader.BlockCount == 0) return line;
    line.Append(byte);
    reader.GotData = true;
    if (line.size() == kMaxLine) return line;
  }
}

bool LineWasRead(const TextReader& reader) { return reader.GotData; }

bool CloseReader(TextReader& reader) {
  SharedFile& file = reader.ReaderFile;
  if (!file.IsOpen) return false;
  const bool closed = platform::Current().Close(file.Handle).Ok();
  file.IsOpen = false;
  file.Handle = platform::kNoFile;
  return closed;
}

void DisposeReader(std::unique_ptr<TextReader>& reader) {
  if (reader == nullptr) return;
  SharedClose(reader->ReaderFile);
  reader.reset();
}

}  // namespace tarnwell
