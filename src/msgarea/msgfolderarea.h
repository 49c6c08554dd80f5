// SPDX-License-Identifier: GPL-2.0-or-later
// MsgFolderArea: the message area of type "F", a folder of numbered *.MSG files in the
// FidoNet stored-message layout (a 190-byte header, then the text).
//
// A message is built in a temporary file of the folder whose name has no extension;
// WriteMessage gives it the next free number and renames it in one step, so a *.MSG
// name appears only for a finished message.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgarea/bufferedfile.h"
#include "msgarea/msgarea.h"
#include "msgarea/msgheader.h"
#include "msgarea/netaddress.h"
#include "platform/platform.h"
#include "support/shortstring.h"

namespace tarnwell {

// BeginError codes.
inline constexpr std::uint16_t kBeginNoTempName = 1001;
inline constexpr std::uint16_t kBeginNoTempFile = 1002;
// Temporary names tried before BeginMessage gives up: the first and 99 after it.
inline constexpr int kTempNameTries = 100;
// Numbers WriteMessage tries when others keep taking the one it found free, and how
// often it reads the folder again for the highest number meanwhile.
inline constexpr int kNumberTries = 100;
inline constexpr int kNumberRereadEvery = 10;

class MsgFolderArea : public MsgArea {
 public:
  MsgFolderArea();
  ~MsgFolderArea() override;
  MsgFolderArea(const MsgFolderArea&) = delete;
  MsgFolderArea& operator=(const MsgFolderArea&) = delete;

  void SetPath(std::string_view path) override;
  [[nodiscard]] std::uint16_t Open() override { return 0; }
  [[nodiscard]] std::uint16_t Close() override { return 0; }
  void SetDestAddr(const NetAddress& address) override;
  void SetOrigAddr(const NetAddress& address) override;
  void SetFromName(std::string_view name) override;
  void SetToName(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  void SetDateText(std::string_view date) override;
  void SetTimeText(std::string_view time) override;
  void SetLocal(bool flag) override;
  void SetFileAttach(bool flag) override;
  void PutText(std::string_view text) override;
  void PutChar(char ch) override;
  void PutLine(std::string_view text) override;
  platform::Status WriteMessage() override;
  void BeginMessage() override;
  [[nodiscard]] std::uint32_t HighestNumber() override;
  void SetMailKind(std::uint16_t) override {}

  // State a caller may inspect; no part of the program acts on it.
  [[nodiscard]] std::uint16_t BeginError() const { return beginError_; }
  [[nodiscard]] const ShortString<128>& FolderPath() const { return folderPath_; }
  [[nodiscard]] const ShortString<130>& TempName() const { return tempName_; }
  [[nodiscard]] bool TempOpen() const { return tempOpen_; }
  // Closes and removes the temporary file of a message not yet stored.
  void Discard() { CleanUp(); }

 private:
  void CleanUp();
  [[nodiscard]] bool HoldTempFile();
  void NoteTempOpen(bool open);
  // A byte of the message did not reach the file, or could not be read back: the
  // message is lost, for the cause the file reports, unless one came first.
  void NoteLostBytes();
  void WriteBytesAt(std::int32_t position, const void* bytes, std::uint16_t count);
  void WriteByteAt(std::int32_t position, std::uint8_t byte);
  void WriteWordAt(std::int32_t position, std::uint16_t value);
  void WriteLongAt(std::int32_t position, std::uint32_t value);
  [[nodiscard]] std::uint8_t ReadByteAt(std::int32_t position);
  void WriteTextAt(std::int32_t position, std::string_view text);
  void EnsureLineStart();
  void PutIntlLine();

  BufferedFile msgFile_;
  std::int32_t bodyPos_ = msgheader::kSize;
  ShortString<130> tempName_;
  bool tempOpen_ = false;
  bool lostBytes_ = false;    // a byte of this message failed to reach the file
  platform::Status failure_;  // what failed first for this message
  std::uint16_t beginError_ = 0;
  platform::SearchToken lastSearch_ = platform::kNoSearchToken;  // of HighestNumber's search
  ShortString<128> folderPath_;
  NetAddress destAddr_;
  NetAddress origAddr_;
  ShortString<8> msgDateText_;
  ShortString<5> msgTimeText_;
};

}  // namespace tarnwell
