// SPDX-License-Identifier: GPL-2.0-or-later
// A power cut for the tests. The platform follows every change a run makes to the files
// of a few folders, from the last flush of each file (Sync) and of each folder
// (SyncDirectory). At the change chosen it works out what the disk could hold, had the
// power failed just before that change:
// - a folder keeps its entries as last flushed, and of the creates, deletes and renames
//   made in it since, the first few (a journal commits them in order), any number of
//   them;
// - a file keeps its bytes as last flushed; of what was written over them since, each
//   4096-byte page reaches the disk as it stood after any of the writes since, in any
//   order, page by page; the file's size is the one after any of those changes, and a
//   page that holds bytes past the size last flushed holds at least the writes that size
//   covers (data reaches the disk before the size that takes it in).
// The run itself goes on undisturbed to its end; the images of the disk are what the
// test puts back, one after the other, before it runs the program again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testlib/test_platform.h"

namespace tarnwell::testing {

// What the followed folders hold after a power cut: each regular file's bytes.
struct DiskImage {
  std::string How;  // the choices made, for a failure's message
  std::map<std::string, std::map<std::string, std::string>> Folders;
};

class CrashPlatform : public TestPlatform {
 public:
  // Follows the files of folders (host paths from the root). The power fails just
  // before change cutAt (1-based; 0 never); the images made then are at most
  // mostImages, every way the disk could be when there are no more ways than that.
  CrashPlatform(const std::vector<std::string>& folders, int cutAt, int mostImages = 16);

  // Changes made so far: writes, cuts, creates, deletes, renames and flushes.
  int Changes() const { return changes_; }
  // Each change, in order: the operation and the file's path (the folder's for a folder
  // flush, the first for a rename).
  struct ChangeMade {
    Op Operation;
    std::string Path;
  };
  const std::vector<ChangeMade>& ChangesMade() const { return changesMade_; }
  // The images of the disk at the cut; empty until it came.
  const std::vector<DiskImage>& Images() const { return images_; }
  // The power fails now, after the last change made, unless it did already.
  void CutNow();

  platform::Status Open(std::string_view p, std::uint8_t m, platform::FileHandle& f) override;
  platform::Status Create(std::string_view p, platform::FileHandle& f) override;
  platform::Status CreateNew(std::string_view p, platform::FileHandle& f,
                             platform::OtherCases o) override;
  platform::Status Close(platform::FileHandle f) override;
  platform::Status Seek(platform::FileHandle f, std::int64_t pos) override;
  platform::Status Read(platform::FileHandle f, void* b, std::uint32_t n,
                        std::uint32_t& got) override;
  platform::Status Write(platform::FileHandle f, const void* b, std::uint32_t n,
                         std::uint32_t& w) override;
  platform::Status Truncate(platform::FileHandle f, std::int64_t s) override;
  platform::Status Sync(platform::FileHandle f) override;
  platform::Status SyncDirectory(std::string_view p) override;
  platform::Status Delete(std::string_view p) override;
  platform::Status Rename(std::string_view a, std::string_view b, platform::OtherCases o,
                          platform::SearchToken t) override;
  platform::Status Replace(std::string_view a, std::string_view b) override;

 private:
  struct Key {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator<(const Key& other) const {
      return Device != other.Device ? Device < other.Device : Inode < other.Inode;
    }
  };
  // A write (Bytes at Offset) or a cut (to Size) of a file since its last flush.
  struct FileChange {
    bool Cut = false;
    std::int64_t Offset = 0;
    std::string Bytes;
    std::int64_t Size = 0;
  };
  struct FileState {
    std::string Flushed;
    std::vector<FileChange> Changes;
  };
  // A create (From empty), a delete (To empty) or a rename of a name in a folder.
  struct EntryChange {
    std::string From, To;
    Key File;
  };
  struct FolderState {
    std::map<std::string, Key> Flushed;
    std::vector<EntryChange> Changes;
  };

  // Counts a change about to be made to path; the power fails before it when it is the
  // one.
  void Change(Op op, std::string_view path);
  // The followed folder and the name of a path the program gave; false when the path
  // is in no followed folder.
  bool Place(std::string_view path, std::string& folder, std::string& name) const;
  bool KeyOfPath(const std::string& folder, const std::string& name, Key& key) const;
  // Makes the rename or replacement of a to b with move, and notes it.
  platform::Status Moved(std::string_view a, std::string_view b,
                         const std::function<platform::Status()>& move);
  bool KeyOf(platform::FileHandle f, Key& key) const;
  std::map<std::string, Key> Entries(const std::string& folder) const;
  void Opened(platform::FileHandle f);
  void MakeImages();
  // The bytes of a file after a cut: its size after sizeAt of its changes, and each
  // page as after pageAt of them.
  std::string Content(const FileState& state, std::size_t sizeAt,
                      const std::map<std::int64_t, std::size_t>& pageAt) const;

  std::map<std::string, FolderState> folders_;
  std::map<Key, FileState> files_;
  std::map<platform::FileHandle, std::int64_t> positions_;
  int cutAt_;
  int mostImages_;
  int changes_ = 0;
  bool cut_ = false;
  std::vector<DiskImage> images_;
  std::vector<ChangeMade> changesMade_;
};

// Makes each folder of the image hold its files and no other regular file.
void RestoreImage(const DiskImage& image);

}  // namespace tarnwell::testing
