// Files in folders other users can write: a link at a file's name, a device, a FIFO or
// a folder there is never written, truncated or replaced; a link on the way to the
// folder, or at the name of a file read, is followed only when root, this user or the
// owner of what it leads to owns it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
      {"a dangling link", [&](const std::string& at) { fs::create_symlink(dir / "elsewhere/none", at); }},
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
    EXPECT_EQ(Host().Delete(at), kind.What == std::string("a folder") ? dos::kAccessDenied : dos::kOk);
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
    std::string Folder;   // the folder written in, as the settings give it
    bool Followed;
    std::string Reached;  // the folder it leads to when followed
  };
  const std::string in = dir / "spool/in/";
  const Case cases[] = {
      {"another user's link to root's folder", [&] { Link(dir / "etc", dir / "spool/in", kOtherUser); }, in, false, ""},
      {"the same link, relative", [&] { Link("../etc", dir / "spool/in", kOtherUser); }, in, false, ""},
      {"a link of theirs on the way", [&] { Link(dir.Path(), dir / "spool/up", kOtherUser); }, dir / "spool/up/etc/",
       false, ""},
      {"root's link, then theirs",
       [&] {
         Link(dir / "spool/mid", dir / "spool/in");
         Link(dir / "etc", dir / "spool/mid", kOtherUser);
       },
       in, false, ""},
      {"root's link", [&] { Link(dir / "etc", dir / "spool/in"); }, in, true, dir / "etc"},
      {"their link to their own folder", [&] { Link("../theirs", dir / "spool/in", kOtherUser); }, in, true,
       dir / "theirs"},
      {"a DOS path in other letter cases through root's link", [&] { Link(dir / "etc", dir / "spool/in"); }, "Q:\\IN\\",
       true, dir / "etc"},
      {"the same through theirs", [&] { Link(dir / "etc", dir / "spool/in", kOtherUser); }, "Q:\\IN\\", false, ""},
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
    EXPECT_EQ(Host().GetAttributes(c.Folder, attributes), c.Followed ? dos::kOk : dos::kAccessDenied);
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
  for (const Read& r : {Read{dir / "etc/shadow", kOtherUser, dos::kAccessDenied}, Read{dir / "etc/shadow", 0, dos::kOk},
                       Read{dir / "theirs/notes", kOtherUser, dos::kOk}}) {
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

}  // namespace
}  // namespace tarnwell::platform
