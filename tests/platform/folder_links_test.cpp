// SPDX-License-Identifier: GPL-2.0-or-later
// Files in folders other users can write: a link at a file's name, a device, a FIFO or
// a folder there is never written, truncated or replaced; a link on the way to the
// folder, or at the name of a file read, is followed only when root, this user or the
// owner of what it leads to owns it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/doserror.h"
#include "platform/linux_platform.h"
#include "testlib/test_platform.h"

namespace tarnwell::platform {
namespace {

namespace fs = std::filesystem;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

Platform& Host() { return LinuxHost(); }

// A user id no one on the machine has: the owner of what "another user" plants.
constexpr uid_t kOtherUser = 4242;

bool IsRoot() { return ::geteuid() == 0; }

void Link(const std::string& target, const std::string& at, uid_t owner = ::geteuid()) {
  fs::create_symlink(target, at);
  ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
}

TEST(FolderLinks, NoLinkDeviceFifoOrFolderAtTheNameIsWritten) {
  ScratchDir dir;
  fs::create_directories(dir / "spool");
  fs::create_directories(dir / "elsewhere");
  const std::string secret = dir / "elsewhere/secret";
  WriteFileBytes(secret, "root only\n");
  ::chmod(secret.c_str(), 0600);
  struct Kind {
    const char* What;
    std::function<void(const std::string&)> Make;
  };
  const Kind kinds[] = {
      {"a link to a file", [&](const std::string& at) { fs::create_symlink(secret, at); }},
      {"a dangling link",
       [&](const std::string& at) { fs::create_symlink(dir / "elsewhere/none", at); }},
      {"a link to a device", [&](const std::string& at) { fs::create_symlink("/dev/null", at); }},
      {"a FIFO", [&](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"a device node",
       [&](const std::string& at) {
         // The null device where mknod is allowed (root), else a second FIFO.
         if (::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
           ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
         }
       }},
      {"a folder", [&](const std::string& at) { fs::create_directory(at); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.What);
    const std::string at = dir / "spool/FAXIN.LOG";
    kind.Make(at);
    FileHandle file = kNoFile;
    EXPECT_EQ(Host().Open(at, kOpenReadWrite, file), dos::kAccessDenied);
    EXPECT_EQ(Host().Open(at, 0x41, file), dos::kAccessDenied);  // write only: a FIFO would block
    EXPECT_EQ(Host().Create(at, file), dos::kAccessDenied);
    EXPECT_EQ(Host().CreateNew(at, file), dos::kFileExists);
    WriteFileBytes(dir / "spool/FAXIN.NEW", "replacement\n");
    EXPECT_EQ(Host().Replace(dir / "spool/FAXIN.NEW", at), dos::kAccessDenied);
    EXPECT_EQ(file, kNoFile);
    EXPECT_EQ(ReadFileBytes(secret), "root only\n");
    EXPECT_EQ(ListDir(dir / "elsewhere"), (std::vector<std::string>{"secret"}));
    fs::remove(dir / "spool/FAXIN.NEW");
    // A link goes itself, never what it leads to; a folder is never deleted.
    EXPECT_EQ(Host().Delete(at),
              kind.What == std::string("a folder") ? dos::kAccessDenied : dos::kOk);
    fs::remove_all(at);
  }
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileBytes(secret), "root only\n");
}

TEST(FolderLinks, AFolderIsReachedOnlyThroughLinksItsOwnersOrRootMade) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to give a link another user as its owner";
  ScratchDir dir;
  fs::create_directories(dir / "spool");
  ::chmod((dir / "spool").c_str(), 01777);
  fs::create_directories(dir / "etc");  // root's own folder, where no fax belongs
  fs::create_directories(dir / "theirs");
  ASSERT_EQ(::chown((dir / "theirs").c_str(), kOtherUser, kOtherUser), 0);
  struct Case {
    const char* What;
    std::function<void()> Plant;
    std::string Folder;  // the folder written in, as the settings give it
    bool Followed;
    std::string Reached;  // the folder it leads to when followed
  };
  const std::string in = dir / "spool/in/";
  const Case cases[] = {
      {"another user's link to root's folder",
       [&] { Link(dir / "etc", dir / "spool/in", kOtherUser); }, in, false, ""},
      {"the same link, relative", [&] { Link("../etc", dir / "spool/in", kOtherUser); }, in, false,
       ""},
      {"a link of theirs on the way", [&] { Link(dir.Path(), dir / "spool/up", kOtherUser); },
       dir / "spool/up/etc/", false, ""},
      {"root's link, then theirs",
       [&] {
         Link(dir / "spool/mid", dir / "spool/in");
         Link(dir / "etc", dir / "spool/mid", kOtherUser);
       },
       in, false, ""},
      {"root's link", [&] { Link(dir / "etc", dir / "spool/in"); }, in, true, dir / "etc"},
      {"their link to their own folder", [&] { Link("../theirs", dir / "spool/in", kOtherUser); },
       in, true, dir / "theirs"},
      {"a DOS path in other letter cases through root's link",
       [&] { Link(dir / "etc", dir / "spool/in"); }, "Q:\\IN\\", true, dir / "etc"},
      {"the same through theirs", [&] { Link(dir / "etc", dir / "spool/in", kOtherUser); },
       "Q:\\IN\\", false, ""},
  };
  ::setenv("TARNWELL_DRIVE_Q", (dir / "spool").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    c.Plant();
    FileHandle file = kNoFile;
    const std::uint16_t created = Host().CreateNew(c.Folder + "FAX00001.TIF", file);
    if (file != kNoFile) {
      EXPECT_EQ(Host().Close(file), dos::kOk);
    }
    if (c.Followed) {
      EXPECT_EQ(created, dos::kOk);
      EXPECT_EQ(ListDir(c.Reached), (std::vector<std::string>{"FAX00001.TIF"}));
      EXPECT_EQ(Host().Delete(c.Folder + "FAX00001.TIF"), dos::kOk);
    } else {
      EXPECT_EQ(created, dos::kAccessDenied);
      // Nor any other way of writing there.
      WriteFileBytes(dir / "etc/passwd", "root:x:0:0\n");
      EXPECT_EQ(Host().Create(c.Folder + "passwd", file), dos::kAccessDenied);
      EXPECT_EQ(Host().Open(c.Folder + "passwd", kOpenReadWrite, file), dos::kAccessDenied);
      EXPECT_EQ(Host().Open(c.Folder + "passwd", kOpenReadOnly, file), dos::kAccessDenied);
      EXPECT_EQ(Host().Delete(c.Folder + "passwd"), dos::kAccessDenied);
      EXPECT_EQ(Host().SyncDirectory(c.Folder), dos::kAccessDenied);
      WriteFileBytes(dir / "spool/new", "forged\n");
      EXPECT_EQ(Host().Rename(dir / "spool/new", c.Folder + "FAX00002.TIF"), dos::kAccessDenied);
      EXPECT_EQ(Host().Replace(dir / "spool/new", c.Folder + "passwd"), dos::kAccessDenied);
      EXPECT_EQ(ReadFileBytes(dir / "etc/passwd"), "root:x:0:0\n");
      EXPECT_EQ(ListDir(dir / "etc"), (std::vector<std::string>{"passwd"}));
      fs::remove(dir / "etc/passwd");
      fs::remove(dir / "spool/new");
    }
    // A folder's attributes are read through the links followed, and no other.
    std::uint8_t attributes = 0;
    EXPECT_EQ(Host().GetAttributes(c.Folder, attributes),
              c.Followed ? dos::kOk : dos::kAccessDenied);
    EXPECT_EQ(attributes, c.Followed ? kAttrDirectory : 0);
    for (const char* planted : {"spool/in", "spool/mid", "spool/up"}) fs::remove(dir / planted);
  }
  ::unsetenv("TARNWELL_DRIVE_Q");

  // A link at the name of a file read: followed when root's or the file's owner's.
  WriteFileBytes(dir / "etc/shadow", "root:secret\n");
  WriteFileBytes(dir / "theirs/notes", "theirs\n");
  ASSERT_EQ(::chown((dir / "theirs/notes").c_str(), kOtherUser, kOtherUser), 0);
  struct Read {
    std::string Target;
    uid_t Owner;
    std::uint16_t Code;
  };
  for (const Read& r :
       {Read{dir / "etc/shadow", kOtherUser, dos::kAccessDenied},
        Read{dir / "etc/shadow", 0, dos::kOk}, Read{dir / "theirs/notes", kOtherUser, dos::kOk}}) {
    SCOPED_TRACE(r.Target + " " + std::to_string(r.Owner));
    Link(r.Target, dir / "spool/FAXIN.LOG", r.Owner);
    FileHandle file = kNoFile;
    EXPECT_EQ(Host().Open(dir / "spool/FAXIN.LOG", kOpenReadOnly, file), r.Code);
    if (file != kNoFile) {
      EXPECT_EQ(Host().Close(file), dos::kOk);
    }
    fs::remove(dir / "spool/FAXIN.LOG");
  }
}

// A FIFO, a socket or a device at any path is refused at once, for reading as for
// writing, each in words that say what it is.
TEST(FolderLinks, NothingButARegularFileOpensAndNothingWaits) {
  ScratchDir dir;
  const std::string at = dir / "FAXIN.LOG";
  struct Kind {
    const char* What;
    std::function<bool()> Make;  // false: not on this machine
    const char* Cause;
  };
  const Kind kinds[] = {
      {"a FIFO", [&] { return ::mkfifo(at.c_str(), 0666) == 0; }, "is a FIFO, not a regular file"},
      {"a socket",
       [&] {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         at.copy(address.sun_path, sizeof address.sun_path - 1);
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
       },
       "is a socket, not a regular file"},
      {"a device", [&] { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "is a device, not a regular file"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.What);
    if (!kind.Make()) continue;  // mknod needs root
    const auto start = std::chrono::steady_clock::now();
    FileHandle file = kNoFile;
    for (const std::uint8_t mode : {kOpenReadOnly, kOpenReadWrite}) {
      const Status opened = Host().Open(at, mode, file);
      EXPECT_EQ(opened.Code(), dos::kAccessDenied);
      EXPECT_EQ(opened.Text(), "open: " + at + ": " + kind.Cause);
    }
    EXPECT_EQ(Host().Create(at, file).Text(), "create: " + at + ": " + kind.Cause);
    EXPECT_EQ(file, kNoFile);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    fs::remove(at);
  }
}

// A file with a second name is never written, emptied or taken over, whatever
// fs.protected_hardlinks allows: the other name may be anyone's file, anywhere on the
// file system. (The test makes the link itself, standing for a user the sysctl would
// let do it.) It is read, and its own name goes alone.
TEST(FolderLinks, AFileWithASecondNameIsNeverWrittenOrTakenOver) {
  ScratchDir dir;
  fs::create_directories(dir / "spool");
  fs::create_directories(dir / "etc");
  const std::string secret = dir / "etc/shadow", at = dir / "spool/LASTCALL.FD";
  WriteFileBytes(secret, "root only\n");
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::link(secret.c_str(), at.c_str()), 0);
  FileHandle file = kNoFile;
  for (const std::uint8_t mode : {std::uint8_t{0x41}, kOpenReadWrite}) {
    EXPECT_EQ(Host().Open(at, mode, file).Text(), "open: " + at + ": has more than one hard link");
  }
  EXPECT_EQ(Host().Create(at, file).Text(), "create: " + at + ": has more than one hard link");
  EXPECT_EQ(file, kNoFile);
  // The new file made to stand in its place takes nothing from it.
  FileHandle previous = kNoFile, made = kNoFile;
  ASSERT_EQ(Host().Open(at, kOpenReadOnly, previous), dos::kOk);
  ASSERT_EQ(Host().CreateNew(dir / "spool/LASTCALL.NEW", made), dos::kOk);
  struct stat before {
  }, after{};
  ASSERT_EQ(::fstat(made, &before), 0);
  EXPECT_EQ(Host().TakeOwnerOf(made, previous), dos::kOk);
  ASSERT_EQ(::fstat(made, &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(Host().Close(made), dos::kOk);
  EXPECT_EQ(Host().Close(previous), dos::kOk);
  EXPECT_EQ(Host().Delete(at), dos::kOk);
  EXPECT_EQ(ReadFileBytes(secret), "root only\n");
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The new file that stands in an old one's place takes the old one's owner and group
// where it may, and its read and write permissions only from a file of this user's
// own; never an execute, set-user-ID or set-group-ID bit.
TEST(FolderLinks, ANewFileTakesNoPermissionFromAnotherUsersFile) {
  ScratchDir dir;
  struct Case {
    const char* What;
    uid_t Owner;  // of the old file
    mode_t Old;
    mode_t Made;  // the new file as made
    mode_t Taken;
  };
  const uid_t self = ::geteuid();
  std::vector<Case> cases = {
      {"this user's 0640", self, 0640, 0600, 0640},
      {"this user's, set-uid and executable", self, 06777, 0600, 0666},
  };
  if (self == 0) {
    // Root gives the new file to the old one's owner, with no more than it was made
    // with and the old one had.
    cases.push_back({"another user's, set-uid and open to all", kOtherUser, 06777, 0644, 0644});
    cases.push_back({"another user's 0600", kOtherUser, 0600, 0644, 0600});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes(dir / "old", "old");
    ASSERT_EQ(::chown((dir / "old").c_str(), c.Owner, c.Owner), 0);
    ASSERT_EQ(::chmod((dir / "old").c_str(), c.Old), 0);
    FileHandle previous = kNoFile, made = kNoFile;
    ASSERT_EQ(Host().Open(dir / "old", kOpenReadOnly, previous), dos::kOk);
    ASSERT_EQ(Host().CreateNew(dir / "new", made), dos::kOk);
    ASSERT_EQ(::fchmod(made, c.Made), 0);
    EXPECT_EQ(Host().TakeOwnerOf(made, previous), dos::kOk);
    struct stat st {};
    ASSERT_EQ(::fstat(made, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.Taken);
    EXPECT_EQ(st.st_uid, c.Owner);
    EXPECT_EQ(Host().Close(made), dos::kOk);
    EXPECT_EQ(Host().Close(previous), dos::kOk);
    fs::remove(dir / "old");
    fs::remove(dir / "new");
  }
}

}  // namespace
}  // namespace tarnwell::platform
