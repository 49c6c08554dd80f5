// SPDX-License-Identifier: GPL-2.0-or-later
// MsgArea: the message-base interface through which cover pages are posted, and the
// factory that opens an area from its identifier (a type letter and a location).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgarea/netaddress.h"
#include "platform/status.h"
#include "support/shortstring.h"

namespace tarnwell {

class MsgArea {
 public:
  virtual ~MsgArea() = default;  // Destroy
  virtual void SetPath(std::string_view path) = 0;
  [[nodiscard]] virtual std::uint16_t Open() = 0;
  [[nodiscard]] virtual std::uint16_t Close() = 0;
  virtual void SetDestAddr(const NetAddress& address) = 0;
  virtual void SetOrigAddr(const NetAddress& address) = 0;
  virtual void SetFromName(std::string_view name) = 0;
  virtual void SetToName(std::string_view name) = 0;
  virtual void SetSubject(std::string_view subject) = 0;
  virtual void SetDateText(std::string_view date) = 0;  // MM-DD-YY
  virtual void SetTimeText(std::string_view time) = 0;  // HH:MM:SS or HH:MM
  virtual void SetLocal(bool flag) = 0;
  virtual void SetFileAttach(bool flag) = 0;
  virtual void PutText(std::string_view text) = 0;
  virtual void PutChar(char ch) = 0;
  virtual void PutLine(std::string_view text) = 0;
  // The same for every area type: the text (which starts with byte 0x01) as a line.
  void PutKludgeLine(std::string_view text) { PutLine(text); }
  // 0 when stored; otherwise the failure, with the cause of what failed first.
  virtual platform::Status WriteMessage() = 0;
  virtual void BeginMessage() = 0;
  [[nodiscard]] virtual std::uint32_t HighestNumber() = 0;
  virtual void SetMailKind(std::uint16_t kind) = 0;
};

// An empty handle holds no area.
using MsgAreaHandle = std::unique_ptr<MsgArea>;

// Creates the area for the identifier's type letter ("F": the *.MSG folder) and gives
// it the rest of the identifier, at most 128 characters, as its path. False, with the
// handle empty, for an empty identifier or an unknown letter.
[[nodiscard]] bool CreateArea(MsgAreaHandle& handle, std::string_view identifier);
void DisposeArea(MsgAreaHandle& handle);
// CreateArea, then Open; an area that does not open is disposed of again.
[[nodiscard]] bool OpenArea(MsgAreaHandle& handle, std::string_view identifier);
// Close, then dispose of the area whatever Close said; true when Close returned 0.
[[nodiscard]] bool CloseArea(MsgAreaHandle& handle);
// Removes the file of a message still being built, if any: for a run that ends before
// the message is stored, so that nothing of it stays in the area. Silent; safe to call
// from the exit hook.
void DiscardMessageInProgress();

}  // namespace tarnwell
