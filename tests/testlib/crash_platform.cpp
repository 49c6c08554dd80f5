// SPDX-License-Identifier: GPL-2.0-or-later
#include "testlib/crash_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/linux_platform.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPage = 4096;

std::string Normal(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string FileBytes(int fd) {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

// The bytes after a write of bytesWritten at offset. A cut changes only the size: the
// bytes past it stay as they were until the size that drops them reaches the disk.
void Apply(std::string& bytes, const std::string& bytesWritten, std::int64_t offset) {
  const auto end = static_cast<std::size_t>(offset) + bytesWritten.size();
  if (bytes.size() < end) bytes.resize(end, '\0');
  bytes.replace(static_cast<std::size_t>(offset), bytesWritten.size(), bytesWritten);
}

}  // namespace

CrashPlatform::CrashPlatform(const std::vector<std::string>& folders, int cutAt, int mostImages)
    : cutAt_(cutAt), mostImages_(mostImages) {
  for (const std::string& folder : folders) {
    FolderState& state = folders_[Normal(folder)];
    state.Flushed = Entries(Normal(folder));
    for (const auto& [name, key] : state.Flushed) {
      files_[key].Flushed = ReadFileBytes(Normal(folder) + "/" + name);
    }
  }
}

std::map<std::string, CrashPlatform::Key> CrashPlatform::Entries(const std::string& folder) const {
  std::map<std::string, Key> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    Key key;
    const std::string name = entry.path().filename().string();
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        KeyOfPath(folder, name, key)) {
      entries[name] = key;
    }
  }
  return entries;
}

bool CrashPlatform::KeyOfPath(const std::string& folder, const std::string& name, Key& key) const {
  struct stat st {};
  if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  key = {st.st_dev, st.st_ino};
  return true;
}

bool CrashPlatform::KeyOf(platform::FileHandle f, Key& key) const {
  struct stat st {};
  if (::fstat(f, &st) != 0) return false;
  key = {st.st_dev, st.st_ino};
  return files_.count(key) != 0;
}

bool CrashPlatform::Place(std::string_view path, std::string& folder, std::string& name) const {
  std::string host;
  if (platform::ResolveHostPath(path, host) != 0) return false;
  host = Normal(host);
  const std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return false;
  folder = slash == 0 ? "/" : host.substr(0, slash);
  name = host.substr(slash + 1);
  return folders_.count(folder) != 0;
}

void CrashPlatform::Change(Op op, std::string_view path) {
  changesMade_.push_back({op, std::string(path)});
  ++changes_;
  if (changes_ == cutAt_) CutNow();
}

void CrashPlatform::Opened(platform::FileHandle f) { positions_[f] = 0; }

platform::Status CrashPlatform::Open(std::string_view p, std::uint8_t m, platform::FileHandle& f) {
  const platform::Status code = TestPlatform::Open(p, m, f);
  if (code == 0) Opened(f);
  return code;
}

platform::Status CrashPlatform::Create(std::string_view p, platform::FileHandle& f) {
  Change(Op::Create, p);
  std::string folder, name;
  Key old;
  const bool followed = Place(p, folder, name);
  const bool existed = followed && KeyOfPath(folder, name, old);
  const platform::Status code = TestPlatform::Create(p, f);
  if (code != 0 || !followed) return code;
  Opened(f);
  Key key;
  struct stat st {};
  if (::fstat(f, &st) != 0) return code;
  key = {st.st_dev, st.st_ino};
  if (existed && files_.count(key) != 0) {
    files_[key].Changes.push_back({true, 0, "", 0});
  } else {
    files_[key] = FileState{};
    folders_[folder].Changes.push_back({"", name, key});
  }
  return code;
}

platform::Status CrashPlatform::CreateNew(std::string_view p, platform::FileHandle& f,
                                          platform::OtherCases o) {
  Change(Op::CreateNew, p);
  const platform::Status code = TestPlatform::CreateNew(p, f, o);
  std::string folder, name;
  if (code != 0 || !Place(p, folder, name)) return code;
  Opened(f);
  struct stat st {};
  if (::fstat(f, &st) != 0) return code;
  const Key key{st.st_dev, st.st_ino};
  files_[key] = FileState{};
  folders_[folder].Changes.push_back({"", name, key});
  return code;
}

platform::Status CrashPlatform::Close(platform::FileHandle f) {
  positions_.erase(f);
  return TestPlatform::Close(f);
}

platform::Status CrashPlatform::Seek(platform::FileHandle f, std::int64_t pos) {
  const platform::Status code = TestPlatform::Seek(f, pos);
  if (code == 0) positions_[f] = pos;
  return code;
}

platform::Status CrashPlatform::Read(platform::FileHandle f, void* b, std::uint32_t n,
                                     std::uint32_t& got) {
  const platform::Status code = TestPlatform::Read(f, b, n, got);
  positions_[f] += got;
  return code;
}

platform::Status CrashPlatform::Write(platform::FileHandle f, const void* b, std::uint32_t n,
                                      std::uint32_t& w) {
  Change(Op::Write, PathOf(f));
  const std::int64_t at = positions_[f];
  const platform::Status code = TestPlatform::Write(f, b, n, w);
  Key key;
  if (w > 0 && KeyOf(f, key)) {
    files_[key].Changes.push_back({false, at, std::string(static_cast<const char*>(b), w), 0});
  }
  positions_[f] = at + w;
  return code;
}

platform::Status CrashPlatform::Truncate(platform::FileHandle f, std::int64_t s) {
  Change(Op::Truncate, PathOf(f));
  const platform::Status code = TestPlatform::Truncate(f, s);
  Key key;
  if (code == 0 && KeyOf(f, key)) files_[key].Changes.push_back({true, 0, "", s});
  return code;
}

platform::Status CrashPlatform::Sync(platform::FileHandle f) {
  Change(Op::Sync, PathOf(f));
  const platform::Status code = TestPlatform::Sync(f);
  Key key;
  if (code == 0 && KeyOf(f, key)) {
    FileState& state = files_[key];
    state.Flushed = FileBytes(f);
    state.Changes.clear();
  }
  return code;
}

platform::Status CrashPlatform::SyncDirectory(std::string_view p) {
  Change(Op::SyncDirectory, p);
  const platform::Status code = TestPlatform::SyncDirectory(p);
  std::string host;
  if (code != 0 || platform::ResolveHostPath(p, host) != 0) return code;
  auto it = folders_.find(Normal(host.empty() ? "." : host));
  if (it != folders_.end()) {
    it->second.Flushed = Entries(it->first);
    it->second.Changes.clear();
  }
  return code;
}

platform::Status CrashPlatform::Delete(std::string_view p) {
  Change(Op::Delete, p);
  std::string folder, name;
  Key key;
  const bool followed = Place(p, folder, name) && KeyOfPath(folder, name, key);
  const platform::Status code = TestPlatform::Delete(p);
  if (code == 0 && followed) folders_[folder].Changes.push_back({name, "", key});
  return code;
}

platform::Status CrashPlatform::Moved(std::string_view a, std::string_view b,
                                      const std::function<platform::Status()>& move) {
  std::string fromFolder, fromName, toFolder, toName;
  Key key;
  const bool from = Place(a, fromFolder, fromName) && KeyOfPath(fromFolder, fromName, key);
  const bool to = Place(b, toFolder, toName);
  const platform::Status code = move();
  if (code != 0 || !from) return code;
  if (to && toFolder == fromFolder) {
    folders_[fromFolder].Changes.push_back({fromName, toName, key});
  } else {
    folders_[fromFolder].Changes.push_back({fromName, "", key});
    if (to) folders_[toFolder].Changes.push_back({"", toName, key});
  }
  return code;
}

platform::Status CrashPlatform::Rename(std::string_view a, std::string_view b,
                                       platform::OtherCases o, platform::SearchToken t) {
  Change(Op::Rename, a);
  return Moved(a, b, [&] { return TestPlatform::Rename(a, b, o, t); });
}

platform::Status CrashPlatform::Replace(std::string_view a, std::string_view b) {
  Change(Op::Replace, a);
  return Moved(a, b, [&] { return TestPlatform::Replace(a, b); });
}

void CrashPlatform::CutNow() {
  if (cut_) return;
  cut_ = true;
  MakeImages();
}

std::string CrashPlatform::Content(const FileState& state, std::size_t sizeAt,
                                   const std::map<std::int64_t, std::size_t>& pageAt) const {
  std::vector<std::string> versions{state.Flushed};
  std::vector<std::size_t> sizes{state.Flushed.size()};
  for (const FileChange& change : state.Changes) {
    versions.push_back(versions.back());
    if (change.Cut) {
      sizes.push_back(static_cast<std::size_t>(change.Size));
    } else {
      Apply(versions.back(), change.Bytes, change.Offset);
      sizes.push_back(
          std::max(sizes.back(), static_cast<std::size_t>(change.Offset) + change.Bytes.size()));
    }
  }
  const std::size_t size = sizes[sizeAt];
  const auto flushedSize = static_cast<std::int64_t>(state.Flushed.size());
  std::string bytes(size, '\0');
  for (std::int64_t start = 0; start < static_cast<std::int64_t>(size); start += kPage) {
    auto it = pageAt.find(start / kPage);
    std::size_t version = it == pageAt.end() ? versions.size() - 1 : it->second;
    // A page that takes in bytes past the size last flushed reaches the disk before the
    // size that covers them.
    if (start + kPage > flushedSize && start < static_cast<std::int64_t>(size)) {
      version = std::max(version, sizeAt);
    }
    const std::string& from = versions[version];
    const auto end = std::min<std::size_t>(size, static_cast<std::size_t>(start + kPage));
    for (auto at = static_cast<std::size_t>(start); at < end && at < from.size(); ++at)
      bytes[at] = from[at];
  }
  return bytes;
}

void CrashPlatform::MakeImages() {
  // The ways the disk can be: one choice per folder with changes (how many of them
  // stay), and per file with changes its size and each page it wrote.
  std::vector<std::size_t> ways;
  std::vector<std::string> folderNames;
  std::vector<Key> fileKeys;
  std::vector<std::vector<std::int64_t>> filePages;
  for (const auto& [folder, state] : folders_) {
    if (state.Changes.empty()) continue;
    folderNames.push_back(folder);
    ways.push_back(state.Changes.size() + 1);
  }
  for (const auto& [key, state] : files_) {
    if (state.Changes.empty()) continue;
    fileKeys.push_back(key);
    std::vector<std::int64_t> pages;
    for (const FileChange& change : state.Changes) {
      if (change.Cut || change.Bytes.empty()) continue;
      const auto end = change.Offset + static_cast<std::int64_t>(change.Bytes.size());
      for (std::int64_t page = change.Offset / kPage; page * kPage < end; ++page)
        pages.push_back(page);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    filePages.push_back(pages);
    ways.push_back(state.Changes.size() + 1);  // the size
    for (std::size_t i = 0; i < pages.size(); ++i) ways.push_back(state.Changes.size() + 1);
  }
  double all = 1;
  for (std::size_t w : ways) all *= static_cast<double>(w);
  std::vector<std::vector<std::size_t>> picks;
  if (all <= mostImages_) {
    std::vector<std::size_t> pick(ways.size(), 0);
    for (int n = 0; n < static_cast<int>(all); ++n) {
      picks.push_back(pick);
      for (std::size_t d = 0; d < pick.size() && ++pick[d] == ways[d]; ++d) pick[d] = 0;
    }
  } else {
    std::vector<std::size_t> none(ways.size(), 0), every(ways.size());
    for (std::size_t d = 0; d < ways.size(); ++d) every[d] = ways[d] - 1;
    picks = {none, every};
    std::mt19937 random(static_cast<std::mt19937::result_type>(changes_ * 7919 + 17));
    while (static_cast<int>(picks.size()) < mostImages_) {
      std::vector<std::size_t> pick(ways.size());
      for (std::size_t d = 0; d < ways.size(); ++d) {
        pick[d] = std::uniform_int_distribution<std::size_t>(0, ways[d] - 1)(random);
      }
      picks.push_back(pick);
    }
  }
  for (const std::vector<std::size_t>& pick : picks) {
    DiskImage image;
    image.How = "power cut before change " + std::to_string(changes_) + ", choices";
    for (std::size_t d : pick) image.How += " " + std::to_string(d);
    std::size_t d = 0;
    std::map<std::string, std::size_t> kept;
    for (const std::string& folder : folderNames) kept[folder] = pick[d++];
    std::map<Key, std::pair<std::size_t, std::map<std::int64_t, std::size_t>>> fileChoice;
    for (std::size_t f = 0; f < fileKeys.size(); ++f) {
      auto& [sizeAt, pageAt] = fileChoice[fileKeys[f]];
      sizeAt = pick[d++];
      for (std::int64_t page : filePages[f]) pageAt[page] = pick[d++];
    }
    for (const auto& [folder, state] : folders_) {
      std::map<std::string, Key> entries = state.Flushed;
      const std::size_t keep = kept.count(folder) != 0 ? kept[folder] : 0;
      for (std::size_t c = 0; c < keep; ++c) {
        const EntryChange& change = state.Changes[c];
        if (!change.From.empty()) entries.erase(change.From);
        if (!change.To.empty()) entries[change.To] = change.File;
      }
      std::map<std::string, std::string>& files = image.Folders[folder];
      for (const auto& [name, key] : entries) {
        auto file = files_.find(key);
        if (file == files_.end()) continue;
        auto choice = fileChoice.find(key);
        files[name] = choice == fileChoice.end()
                          ? file->second.Flushed
                          : Content(file->second, choice->second.first, choice->second.second);
      }
    }
    images_.push_back(std::move(image));
  }
}

void RestoreImage(const DiskImage& image) {
  for (const auto& [folder, files] : image.Folders) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (!entry.is_directory()) fs::remove(entry.path(), error);
    }
    for (const auto& [name, bytes] : files) WriteFileBytes(folder + "/" + name, bytes);
  }
}

}  // namespace tarnwell::testing
