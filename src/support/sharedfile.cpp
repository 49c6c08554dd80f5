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
template <typename Attempt>
std::uint16_t WithShareRetries(int limit, Attempt attempt) {
  std::uint16_t code = dos::kOk;
  for (int tries = 1; tries <= limit; ++tries) {
    bool moved = false;
    code = attempt(moved);
    if (code != dos::kAccessDenied || moved) break;
  }
  SharedLastError = code;
  return code;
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
  bool ok = WithShareRetries(ShareRetryLimit, [&](bool&) {
              return Host().Open(file.Name, mode, file.Handle);
            }) == dos::kOk;
  file.IsOpen = ok;
  if (!ok) file.Handle = platform::kNoFile;
  return ok;
}

bool SharedOpen(SharedFile& file, std::string_view name) {
  return SharedOpenMode(file, name, platform::kOpenReadWrite);
}

namespace {

template <typename Create>
std::uint16_t CreateWith(SharedFile& file, std::string_view name, Create create) {
  file.Name = name;
  file.Handle = platform::kNoFile;
  const std::uint16_t code = create(file.Name.view(), file.Handle);
  file.IsOpen = code == dos::kOk;
  if (!file.IsOpen) file.Handle = platform::kNoFile;
  return code;
}

}  // namespace

bool SharedCreate(SharedFile& file, std::string_view name) {
  return CreateWith(file, name, [](std::string_view n, platform::FileHandle& h) {
           return Host().Create(n, h);
         }) == dos::kOk;
}

std::uint16_t SharedCreateNew(SharedFile& file, std::string_view name) {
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
    code = SharedCreateNew(file, name);
    if (code == dos::kOk) return OpenOrCreate::Created;
    if (code != dos::kFileExists) return OpenOrCreate::CreateFailed;
    // Only a file another program made between the look and the create is opened as it
    // is; a directory or anything else of that name is a create that failed, refused
    // as DOS refuses a create over a directory.
    if (!FileExists(name)) {
      code = dos::kAccessDenied;
      return OpenOrCreate::CreateFailed;
    }
  }
  code = SharedOpen(file, name) ? dos::kOk : SharedLastError;
  return code == dos::kOk ? OpenOrCreate::Opened : OpenOrCreate::OpenFailed;
}

void SharedClose(SharedFile& file) { static_cast<void>(SharedCloseChecked(file)); }

std::uint16_t SharedCloseChecked(SharedFile& file) {
  if (!file.IsOpen) return dos::kInvalidHandle;
  const std::uint16_t code = Host().Close(file.Handle);
  file.IsOpen = false;
  file.Handle = platform::kNoFile;
  return code;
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
  bool ok = WithShareRetries(ShareRetryLimit, [&](bool& moved) {
              std::uint16_t code = Host().Read(file.Handle, buffer, count, n);
              moved = n > 0;
              return code;
            }) == dos::kOk;
  got = ok ? static_cast<std::uint16_t>(n) : 0;
  return ok;
}

bool SharedWrite(SharedFile& file, const void* buffer, std::uint16_t count) {
  if (!file.IsOpen) {
    SharedLastError = dos::kInvalidHandle;
    return false;
  }
  return WithShareRetries(ShareRetryLimit, [&](bool& moved) {
           std::uint32_t written = 0;
           std::uint16_t code = Host().Write(file.Handle, buffer, count, written);
           moved = written > 0;
           // A short write is a full disk: it ends the retries at once.
           if (code == dos::kOk && written < count) code = dos::kDiskFull;
           return code;
         }) == dos::kOk;
}

std::uint16_t SharedLock(SharedFile& file, std::int32_t offset, std::int32_t length) {
  if (!file.IsOpen) return dos::kInvalidHandle;
  std::uint16_t code = dos::kOk;
  for (int attempt = 1; attempt <= ShareRetryLimit; ++attempt) {
    code = Host().Lock(file.Handle, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
    if (code != dos::kLockViolation) break;
    Host().SleepMilliseconds(LockRetryPause);
  }
  return code == dos::kInvalidFunction ? dos::kOk : code;
}

std::uint16_t SharedUnlock(SharedFile& file, std::int32_t offset, std::int32_t length) {
  if (!file.IsOpen) return dos::kInvalidHandle;
  std::uint16_t code = Host().Unlock(file.Handle, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
  return code == dos::kInvalidFunction ? dos::kOk : code;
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
  constexpr std::uint8_t kMask = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrArchive;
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
