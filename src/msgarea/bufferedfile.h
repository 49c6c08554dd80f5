// SPDX-License-Identifier: GPL-2.0-or-later
// BufferedFile: a random-access file of bytes seen through one in-memory window.
//
// Reads and rewrites of nearby bytes are memory operations; changed bytes go back to
// the file when the position leaves the window, on FlushWindow and on CloseFile.
// Bytes written at or past the end of the file are in the file when WriteData returns.
// Block reads and writes use the retrying shared-file operations; positioning, closing
// and the size query are single platform calls. The size of a file this object created
// exclusively is the one it keeps track of (FileLength), not asked of the platform,
// until a failed write leaves it in doubt.
//
// Callers SeekTo before a WriteData, or write again right after a WriteData, so that
// the window starts at Position whenever Position is at or past FileLength. The cause
// of the last failure is kept (LastFailure) for the report of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "support/sharedfile.h"

namespace tarnwell {

class BufferedFile {
 public:
  // size: capacity of the window in bytes.
  explicit BufferedFile(std::uint16_t size);
  // Closes a file that is still open; its descriptor is released even when the last
  // write-back fails.
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens the named file with a DOS open-mode byte, keeping its contents, or creates
  // it empty when no such file is found. A file still open is closed first; when that
  // fails nothing else changes and the result is false.
  [[nodiscard]] bool OpenFile(std::string_view name, std::uint8_t mode);
  // Creates the named file new and exclusively, open for reading and writing; never
  // opens an existing file. 0, or the platform's code (80 when the name is taken; others
  // tells whether in another letter case too). A file still open is closed first; when
  // that fails the result is 5.
  platform::Status CreateNewFile(std::string_view name,
                                 platform::OtherCases others = platform::OtherCases::Taken);
  // Writes back the window, then closes the file. False when the write-back fails
  // (the file stays open) or the platform's close fails (the descriptor is released
  // all the same), and when no file is open.
  [[nodiscard]] bool CloseFile();
  // Reads up to count bytes at Position into destination; got is the number read.
  // Fewer bytes than asked at the end of the file is success.
  [[nodiscard]] bool ReadData(void* destination, std::uint16_t count, std::uint16_t& got);
  // Writes count bytes at Position.
  [[nodiscard]] bool WriteData(const void* source, std::uint16_t count) {
    // A body grows a byte at a time at the end of its file: that case first, inline.
    if (isOpen_ && AppendsThrough(count)) return WriteThrough(source, count);
    return WriteElsewhere(source, count);
  }
  // Moves Position to p; a p outside the window writes the window back and loads
  // the window at p.
  [[nodiscard]] bool SeekTo(std::int32_t p) {
    // Inside the window, or at the end of a file of known size where the window stands
    // empty: nothing to write back or load.
    if (isOpen_ && ((p >= windowStart_ && p - windowStart_ < windowCount_) ||
                    (AppendsThroughAt(p) && p == windowStart_))) {
      position_ = p;
      return true;
    }
    return SeekElsewhere(p);
  }
  // Writes the window's bytes back to the file.
  [[nodiscard]] bool FlushWindow();
  // The file's size from the platform; -1 when the platform cannot tell.
  [[nodiscard]] std::int32_t DiskSize();
  // Writes back a changed window and flushes the file's data to the disk. Success, or
  // the failure of the write-back or of the flush.
  platform::Status SyncToDisk();
  // The last failure of an operation on the file, with its cause where the platform
  // saw one; success until one fails.
  [[nodiscard]] const platform::Status& LastFailure() const { return file_.Failure; }

  // The platform's handle of the open file (for a lock on it).
  [[nodiscard]] platform::FileHandle Handle() const { return file_.Handle; }
  [[nodiscard]] bool IsOpen() const { return isOpen_; }
  [[nodiscard]] bool Dirty() const { return dirty_; }
  [[nodiscard]] std::int32_t Position() const { return position_; }
  [[nodiscard]] std::int32_t FileLength() const { return fileLength_; }
  [[nodiscard]] std::int32_t WindowStart() const { return windowStart_; }
  [[nodiscard]] std::uint16_t WindowCount() const { return windowCount_; }
  [[nodiscard]] std::uint16_t BufferSize() const { return bufferSize_; }

 private:
  void ResetWindow();
  // status, the result of a platform call on the file; false, kept as its last
  // failure, when it failed.
  bool Succeeded(platform::Status&& status) { return status.Ok() || Failed(std::move(status)); }
  bool Failed(platform::Status&& status);
  // Bytes appended to a file of known size, with the window empty at its end: the window
  // would take them only to write them back at once and start empty after them. They go
  // to the file straight from the caller's buffer, with the same end state.
  [[nodiscard]] bool AppendsThroughAt(std::int32_t p) const {
    return sizeKnown_ && !dirty_ && windowCount_ == 0 && p == fileLength_;
  }
  [[nodiscard]] bool AppendsThrough(std::uint16_t count) const {
    return AppendsThroughAt(position_) && windowStart_ == position_ && count > 0 &&
           count <= bufferSize_;
  }
  [[nodiscard]] bool WriteThrough(const void* source, std::uint16_t count);
  [[nodiscard]] bool WriteElsewhere(const void* source, std::uint16_t count);
  [[nodiscard]] bool SeekElsewhere(std::int32_t p);
  // The file's size: FileLength when it is known, else DiskSize.
  [[nodiscard]] std::int32_t SizeNow();

  SharedFile file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int32_t windowStart_ = -10;
  std::uint16_t bufferSize_;
  std::uint16_t windowCount_ = 0;
  std::int32_t fileLength_ = 0;
  bool dirty_ = false;
  bool isOpen_ = false;
  bool sizeKnown_ = false;  // fileLength_ is the size of the file
  std::int32_t position_ = 0;
};

}  // namespace tarnwell
