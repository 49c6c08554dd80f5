// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/bufferedfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/doserror.h"
#include "platform/platform.h"

namespace tarnwell {

namespace {

platform::Platform& Host() { return platform::Current(); }

}  // namespace

BufferedFile::BufferedFile(std::uint16_t size)
    // Only bytes the window has taken in are ever read from it: no need to clear it.
    : buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(size == 0 ? 1 : size)),
      bufferSize_(size) {}

BufferedFile::~BufferedFile() {
  if (!isOpen_) return;
  if (!CloseFile() && isOpen_) {
    // The last write-back failed and left the file open; the bytes are lost either
    // way, but the descriptor must not outlive the object.
    static_cast<void>(Host().Close(file_.Handle));
  }
}

bool BufferedFile::Failed(platform::Status&& status) {
  file_.Failure = std::move(status);
  return false;
}

void BufferedFile::ResetWindow() {
  position_ = 0;
  windowStart_ = -10;
  windowCount_ = 0;
  dirty_ = false;
}

bool BufferedFile::OpenFile(std::string_view name, std::uint8_t mode) {
  if (isOpen_ && !CloseFile()) return false;
  file_.Name = name;
  file_.Handle = platform::kNoFile;
  isOpen_ = Succeeded(FileFound(name) ? Host().Open(file_.Name, mode, file_.Handle)
                                      : Host().Create(file_.Name, file_.Handle));
  file_.IsOpen = isOpen_;
  if (!isOpen_) file_.Handle = platform::kNoFile;
  ResetWindow();
  sizeKnown_ = false;
  fileLength_ = std::max<std::int32_t>(DiskSize(), 0);
  return isOpen_;
}

platform::Status BufferedFile::CreateNewFile(std::string_view name, platform::OtherCases others) {
  if (isOpen_ && !CloseFile()) return dos::kAccessDenied;
  file_.Name = name;
  file_.Handle = platform::kNoFile;
  platform::Status status = Host().CreateNew(file_.Name, file_.Handle, others);
  isOpen_ = status.Ok();
  if (!isOpen_) file_.Failure = status;
  file_.IsOpen = isOpen_;
  if (!isOpen_) file_.Handle = platform::kNoFile;
  ResetWindow();
  // Created empty and written by nobody else: its size is what this object wrote.
  sizeKnown_ = isOpen_;
  fileLength_ = 0;
  return status;
}

bool BufferedFile::CloseFile() {
  // Closing a descriptor that is already closed could close one reused by now.
  if (!isOpen_) return false;
  if (dirty_ && !FlushWindow()) return false;
  const bool closed = Succeeded(Host().Close(file_.Handle));
  // The host releases the descriptor even when its close reports an error.
  isOpen_ = false;
  file_.IsOpen = false;
  file_.Handle = platform::kNoFile;
  return closed;
}

std::int32_t BufferedFile::DiskSize() {
  if (!isOpen_) return -1;
  std::int64_t size = 0;
  if (!Succeeded(Host().FileSize(file_.Handle, size))) return -1;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t BufferedFile::SizeNow() { return sizeKnown_ ? fileLength_ : DiskSize(); }

bool BufferedFile::SeekElsewhere(std::int32_t p) {
  if (!isOpen_) return false;
  const std::int64_t windowEnd = static_cast<std::int64_t>(windowStart_) + windowCount_;
  if (p >= windowStart_ && p < windowEnd) {
    position_ = p;
    return true;
  }
  if (dirty_ && !FlushWindow()) return false;
  if (p < 0) return false;
  if (SizeNow() == p) {
    // Nothing to load at the end of the file, so the file need not be positioned
    // either: writing the window back positions it.
    windowStart_ = p;
    windowCount_ = 0;
  } else {
    if (!Succeeded(Host().Seek(file_.Handle, p))) return false;
    windowStart_ = p;
    // A known size asks for just the bytes there are, so no second read finds the end.
    std::uint16_t want = bufferSize_;
    if (sizeKnown_ && p < fileLength_) {
      want = static_cast<std::uint16_t>(std::min<std::int64_t>(want, fileLength_ - p));
    }
    std::uint16_t got = 0;
    bool loaded = SharedRead(file_, buffer_.get(), want, got);
    windowCount_ = got;
    if (!loaded) return false;
  }
  position_ = p;
  return true;
}

bool BufferedFile::FlushWindow() {
  if (!isOpen_) return false;
  if (windowCount_ == 0) {
    dirty_ = false;  // an empty window holds nothing to write
    return true;
  }
  bool written = false;
  if (Succeeded(Host().Seek(file_.Handle, windowStart_))) {
    written = SharedWrite(file_, buffer_.get(), windowCount_);
  }
  const std::int64_t windowEnd = static_cast<std::int64_t>(windowStart_) + windowCount_;
  if (windowEnd > fileLength_) fileLength_ = static_cast<std::int32_t>(windowEnd);
  // A failed write may have stored some of the bytes: only the file can tell its size.
  if (!written) sizeKnown_ = false;
  dirty_ = !written;
  return written;
}

bool BufferedFile::ReadData(void* destination, std::uint16_t count, std::uint16_t& got) {
  got = 0;
  if (!SeekTo(position_)) return false;
  auto* out = static_cast<std::uint8_t*>(destination);
  while (got < count) {
    const std::int64_t offset = static_cast<std::int64_t>(position_) - windowStart_;
    if (offset < 0 || offset > windowCount_) return false;
    const auto left = static_cast<std::uint32_t>(windowCount_ - offset);
    const std::uint32_t n = std::min<std::uint32_t>(count - got, left);
    if (n > 0) std::memcpy(out + got, buffer_.get() + offset, n);
    got = static_cast<std::uint16_t>(got + n);
    if (!SeekTo(static_cast<std::int32_t>(position_ + n))) return false;
    if (windowCount_ == 0) break;  // the end of the file
  }
  return true;
}

bool BufferedFile::WriteElsewhere(const void* source, std::uint16_t count) {
  if (!isOpen_) return false;
  if (position_ < fileLength_ && !SeekTo(position_)) return false;
  const auto* in = static_cast<const std::uint8_t*>(source);
  std::uint32_t done = 0;
  while (done < count) {
    std::uint32_t n = count - done;
    if (windowCount_ == 0 || position_ >= fileLength_) {
      // Writing at or past the end of the file: the window grows to take the new
      // bytes and must start at Position. Callers make it so; should one not, the
      // window is written back and started afresh here rather than have the new
      // bytes land at the wrong offset.
      if (windowStart_ != position_) {
        if (dirty_ && !FlushWindow()) return false;
        windowStart_ = position_;
      }
      windowCount_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(n, bufferSize_));
    }
    const std::int64_t offset = static_cast<std::int64_t>(position_) - windowStart_;
    if (offset < 0 || offset >= windowCount_) return false;
    n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(windowCount_ - offset));
    std::memcpy(buffer_.get() + offset, in + done, n);
    done += n;
    dirty_ = true;
    if (!SeekTo(static_cast<std::int32_t>(position_ + n))) return false;
  }
  return true;
}

bool BufferedFile::WriteThrough(const void* source, std::uint16_t count) {
  const bool written =
      Succeeded(Host().Seek(file_.Handle, position_)) && SharedWrite(file_, source, count);
  fileLength_ += count;
  if (written) {
    position_ = fileLength_;
    windowStart_ = fileLength_;
    return true;
  }
  // As a failed write-back of the window leaves it: the bytes held in a dirty window at
  // Position, to be written again, and the file's size in doubt.
  std::memcpy(buffer_.get(), source, count);
  windowCount_ = count;
  dirty_ = true;
  sizeKnown_ = false;
  return false;
}

platform::Status BufferedFile::SyncToDisk() {
  if (!isOpen_) return dos::kInvalidHandle;
  if (dirty_ && !FlushWindow())
    return file_.Failure.Ok() ? platform::Status(dos::kWriteFault) : file_.Failure;
  platform::Status status = Host().Sync(file_.Handle);
  if (!status.Ok()) file_.Failure = status;
  return status;
}

}  // namespace tarnwell
