// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/sharedfile.h"

#include "platform/doserror.h"
#include "support/strutil.h"

namespace tarnwell {

std::uint16_t SharedLastError = 0;

namespace {

platform::Platform& Host() { return platform::Current(); }

// Makes the attempt, and again at once while access is denied, up to the retry limit.
// An attempt that moved some bytes before it was refused is not made again: the file
// position has moved on, so a second attempt would skip or repeat those bytes.
// The final attempt's result is the file's Failure when it failed.
template <typename Attempt>
bool WithShareRetries(SharedFile& file, int limit, Attempt attempt) {
  for (int tries = 1;; ++tries) {
    bool moved = false;
    platform::Status status = attempt(moved);
    if (status.Ok()) {
      SharedLastError = dos::kOk;
      return true;
    }
    if (status != dos::kAccessDenied || moved || tries >= limit) {
      SharedLastError = status.Code();
      file.Failure = std::move(status);
      return false;
    }
  }
}

char HexDigit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

void AppendHex4(Text& text, unsigned value) {
  for (int shift = 12; shift >= 0; shift -= 4) text.Append(HexDigit((value >> shift) & 0xF));
}

}  // namespace

bool SharedOpenMode(SharedFile& file, std::string_view name, std::uint8_t mode) {
  file.Name = name;
  file.IsOpen = false;
  file.Handle = platform::kNoFile;
  file.Failure = dos::kOk;
  bool ok = WithShareRetries(file, ShareRetryLimit,
                             [&](bool&) { return Host().Open(file.Name, mode, file.Handle); });
  file.IsOpen = ok;
  if (!ok) file.Handle = platform::kNoFile;
  return ok;
}

bool SharedOpen(SharedFile& file, std::string_view name) {
  return SharedOpenMode(file, name, platform::kOpenReadWrite);
}

namespace {

template <typename Create>
platform::Status CreateWith(SharedFile& file, std::string_view name, Create create) {
  file.Name = name;
  file.Handle = platform::kNoFile;
  file.Failure = create(file.Name.view(), file.Handle);
  file.IsOpen = file.Failure.Ok();
  if (!file.IsOpen) file.Handle = platform::kNoFile;
  return file.Failure;
}

}  // namespace

bool SharedCreate(SharedFile& file, std::string_view name) {
  return CreateWith(file, name,
                    [](std::string_view n, platform::FileHandle& h) { return Host().Create(n, h); })
      .Ok();
}

platform::Status SharedCreateNew(SharedFile& file, std::string_view name) {
  return CreateWith(file, name, [](std::string_view n, platform::FileHandle& h) {
    return Host().CreateNew(n, h);
  });
}

SharedFile::~SharedFile() { SharedClose(*this); }

OpenOrCreate SharedOpenOrCreate(SharedFile& file, std::string_view name, std::uint16_t& code,
                                void (*beforeCreate)(std::string_view)) {
  code = dos::kOk;
  if (SharedOpen(file, name)) return OpenOrCreate::Opened;
  if (!FileExists(name)) {
    if (beforeCreate != nullptr) beforeCreate(name);
    code = SharedCreateNew(file, name).Code();  // its cause is in file.Failure
    if (code == dos::kOk) return OpenOrCreate::Created;
    if (code != dos::kFileExists) return OpenOrCreate::CreateFailed;
    // Only a file another program made between the look and the create is opened as it
    // is; a directory or anything else of that name is a create that failed, refused
    // as DOS refuses a create over a directory.
    if (!FileExists(name)) {
      code = dos::kAccessDenied;  // file.Failure says what stands there
      return OpenOrCreate::CreateFailed;
    }
  }
  code = SharedOpen(file, name) ? dos::kOk : SharedLastError;
  return code == dos::kOk ? OpenOrCreate::Opened : OpenOrCreate::OpenFailed;
}

void SharedClose(SharedFile& file) { static_cast<void>(SharedCloseChecked(file)); }

platform::Status SharedCloseChecked(SharedFile& file) {
  if (!file.IsOpen) return dos::kInvalidHandle;
  platform::Status status = Host().Close(file.Handle);
  file.IsOpen = false;
  file.Handle = platform::kNoFile;
  if (!status.Ok()) file.Failure = status;
  return status;
}

bool SharedSeek(SharedFile& file, std::int32_t position) {
  if (!file.IsOpen || position < 0) return false;
  return Host().Seek(file.Handle, position) == dos::kOk;
}

bool SharedRead(SharedFile& file, void* buffer, std::uint16_t count, std::uint16_t& got) {
  got = 0;
  if (!file.IsOpen) {
    SharedLastError = dos::kInvalidHandle;
    return false;
  }
  std::uint32_t n = 0;
  bool ok = WithShareRetries(file, ShareRetryLimit, [&](bool& moved) {
    platform::Status status = Host().Read(file.Handle, buffer, count, n);
    moved = n > 0;
    return status;
  });
  got = ok ? static_cast<std::uint16_t>(n) : 0;
  return ok;
}

bool SharedWrite(SharedFile& file, const void* buffer, std::uint16_t count) {
  if (!file.IsOpen) {
    SharedLastError = dos::kInvalidHandle;
    return false;
  }
  return WithShareRetries(file, ShareRetryLimit, [&](bool& moved) {
    std::uint32_t written = 0;
    platform::Status status = Host().Write(file.Handle, buffer, count, written);
    moved = written > 0;
    // A short write is a full disk: it ends the retries at once.
    if (status.Ok() && written < count) status = dos::kDiskFull;
    return status;
  });
}

platform::Status SharedLock(SharedFile& file, std::int32_t offset, std::int32_t length) {
  if (!file.IsOpen) return dos::kInvalidHandle;
  // A break that arrives while the lock is awaited ends the wait; the wait of a run
  // already ending after a break (to leave its files whole) is waited out.
  const bool breakBefore = Host().BreakPending();
  platform::Status status;
  for (int attempt = 1; attempt <= ShareRetryLimit; ++attempt) {
    status = Host().Lock(file.Handle, static_cast<std::uint32_t>(offset),
                         static_cast<std::uint32_t>(length));
    if (status != dos::kLockViolation || (!breakBefore && Host().BreakPending())) break;
    Host().SleepMilliseconds(LockRetryPause);
  }
  if (status == dos::kInvalidFunction) return dos::kOk;
  if (!status.Ok()) file.Failure = status;
  return status;
}

platform::Status SharedUnlock(SharedFile& file, std::int32_t offset, std::int32_t length) {
  if (!file.IsOpen) return dos::kInvalidHandle;
  platform::Status status = Host().Unlock(file.Handle, static_cast<std::uint32_t>(offset),
                                          static_cast<std::uint32_t>(length));
  if (status == dos::kInvalidFunction) return dos::kOk;
  if (!status.Ok()) file.Failure = status;
  return status;
}

bool EraseFile(std::string_view name) { return Host().Delete(name) == dos::kOk; }

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  std::uint8_t attributes = 0;
  if (Host().GetAttributes(name, attributes) != dos::kOk) return false;
  return (attributes & (platform::kAttrDirectory | platform::kAttrVolumeLabel)) == 0;
}

bool FileFound(std::string_view name) {
  platform::SearchHandle search = platform::kNoSearch;
  platform::FoundEntry entry;
  constexpr std::uint8_t kMask =
      platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrArchive;
  bool found = Host().FindFirst(name, kMask, search, entry) == dos::kOk;
  if (search != platform::kNoSearch) Host().FindClose(search);
  return found;
}

Text TempFileName(std::string_view directory) {
  platform::LocalDateTime now = Host().Now();
  Text name = AppendBackslash(directory);
  AppendHex4(name, (static_cast<unsigned>(now.Hour) * now.Minute * now.Second) % 65536U);
  AppendHex4(name, (static_cast<unsigned>(now.Minute) * now.Second * now.Hundredths) % 65536U);
  return name;
}

}  // namespace tarnwell
