// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/plaintext.h"

#include "platform/doserror.h"

namespace tarnwell {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFileMark = 26;

// Makes sure a byte is waiting in the buffer unless the end is reached. A byte 26
// waiting there is the end: nothing after it is ever read.
platform::Status Peek(PlainTextFile& file, bool& have, char& byte) {
  have = false;
  if (file.AtEnd) return dos::kOk;
  if (file.Index >= file.Count) {
    file.BufferStart += file.Count;
    file.Count = 0;
    file.Index = 0;
    std::uint32_t got = 0;
    if (platform::Status status =
            platform::Current().Read(file.Handle, file.Buffer.data(), file.Buffer.size(), got);
        !status.Ok()) {
      return status;
    }
    if (got > file.Buffer.size()) got = static_cast<std::uint32_t>(file.Buffer.size());
    file.Count = got;
    if (got == 0) {
      file.AtEnd = true;
      return dos::kOk;
    }
  }
  byte = file.Buffer[file.Index];
  if (byte == kEndOfFileMark) {
    file.AtEnd = true;
    file.EndMark = true;
    ++file.Index;
    return dos::kOk;
  }
  have = true;
  return dos::kOk;
}

}  // namespace

PlainTextFile::~PlainTextFile() {
  if (Handle != platform::kNoFile) static_cast<void>(ClosePlainText(*this));
}

platform::Status OpenPlainText(PlainTextFile& file, std::string_view path) {
  file.Handle = platform::kNoFile;
  file.Count = 0;
  file.Index = 0;
  file.AtEnd = false;
  file.EndMark = false;
  file.LineEnded = false;
  file.BufferStart = 0;
  platform::FileHandle handle = platform::kNoFile;
  if (platform::Status status = platform::Current().Open(path, platform::kOpenReadOnly, handle);
      !status.Ok()) {
    return status;
  }
  file.Handle = handle;
  return dos::kOk;
}

platform::Status ReadPlainLine(PlainTextFile& file, std::size_t maxLength, Text& line) {
  line.Clear();
  file.LineEnded = false;
  file.LineCut = false;
  if (file.Handle == platform::kNoFile) return dos::kInvalidHandle;
  for (;;) {
    bool have = false;
    char byte = 0;
    if (platform::Status status = Peek(file, have, byte); !status.Ok()) return status;
    if (!have) {
      file.LineEnded = file.EndMark;
      return dos::kOk;
    }
    ++file.Index;
    if (byte == kLineFeed || byte == kCarriageReturn) file.LineEnded = true;
    if (byte == kLineFeed) return dos::kOk;
    if (byte == kCarriageReturn) {
      // A line feed right after the carriage return belongs to the same line end.
      if (platform::Status status = Peek(file, have, byte); !status.Ok()) return status;
      if (have && byte == kLineFeed) ++file.Index;
      return dos::kOk;
    }
    // Past the maximum the rest of the line is skipped.
    if (line.size() < maxLength) {
      line.Append(byte);
    } else {
      file.LineCut = true;
    }
  }
}

platform::Status PlainTextEof(PlainTextFile& file, bool& eof) {
  eof = true;
  if (file.Handle == platform::kNoFile) return dos::kInvalidHandle;
  bool have = false;
  char byte = 0;
  if (platform::Status status = Peek(file, have, byte); !status.Ok()) return status;
  eof = !have;
  return dos::kOk;
}

std::int64_t PlainTextPosition(const PlainTextFile& file) { return file.BufferStart + file.Index; }

platform::Status ClosePlainText(PlainTextFile& file) {
  if (file.Handle == platform::kNoFile) return dos::kInvalidHandle;
  platform::Status status = platform::Current().Close(file.Handle);
  file.Handle = platform::kNoFile;
  file.Count = 0;
  file.Index = 0;
  file.AtEnd = true;
  return status;
}

}  // namespace tarnwell
