// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/doserror.h"
#include "platform/process.h"
#include "support/sharedfile.h"
#include "testlib/lock_holder.h"
#include "testlib/test_platform.h"

namespace tarnwell::platform {
namespace {

using testing::ListDir;
using testing::LockHolder;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

Platform& Host() { return LinuxHost(); }

// Maps drive Q: to a directory for the lifetime of the object.
class DriveQ {
 public:
  explicit DriveQ(const std::string& root) { ::setenv("TARNWELL_DRIVE_Q", root.c_str(), 1); }
  ~DriveQ() { ::unsetenv("TARNWELL_DRIVE_Q"); }
};

std::string ReadAllFrom(FileHandle file) {
  std::string out(256, '\0');
  std::uint32_t got = 0;
  EXPECT_EQ(Host().Read(file, out.data(), static_cast<std::uint32_t>(out.size()), got), 0);
  out.resize(got);
  return out;
}

// Runs body in a child process and returns its exit code (body's result).
int InChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LinuxPlatform, RenameNeverReplaces) {
  ScratchDir dir;
  WriteFileBytes(dir / "00060018", "new message");
  WriteFileBytes(dir / "7.msg", "stored message");
  EXPECT_EQ(Host().Rename(dir / "00060018", dir / "7.msg"), dos::kAccessDenied);
  EXPECT_EQ(Host().Rename(dir / "00060018", dir / "7.MSG"), dos::kAccessDenied);
  EXPECT_EQ(ReadFileBytes(dir / "7.msg"), "stored message");
  EXPECT_EQ(ReadFileBytes(dir / "00060018"), "new message");

  EXPECT_EQ(Host().Rename(dir / "00060018", dir / "8.msg"), 0);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"7.msg", "8.msg"}));
  EXPECT_EQ(ReadFileBytes(dir / "8.msg"), "new message");

  EXPECT_EQ(Host().Rename(dir / "missing", dir / "9.msg"), dos::kFileNotFound);
  EXPECT_EQ(Host().Rename(dir / "8.msg", dir / "nodir/9.msg"), dos::kPathNotFound);
}

// Reads the folder to its end with a wildcard search, as a message's highest number is
// found; the search's token.
SearchToken SearchToTheEnd(const std::string& folder) {
  SearchHandle search = kNoSearch;
  FoundEntry entry;
  for (std::uint16_t code = Host().FindFirst(folder + "/*.MSG", kAttrArchive, search, entry);
       code == dos::kOk; code = Host().FindNext(search, entry)) {
  }
  const SearchToken token = search != kNoSearch ? Host().FinishedSearch(search) : kNoSearchToken;
  if (search != kNoSearch) Host().FindClose(search);
  return token;
}

// A rename to a name the folder's search found free asks only what was created in the
// folder since; a letter-case form stored since still counts as taken, and where
// nothing is known of what came since, each form is looked up.
TEST(LinuxPlatform, RenameFreeAtLastSearchSeesWhatCameSince) {
  constexpr OtherCases kFree = OtherCases::FreeAtLastSearch;
  ScratchDir dir;
  const std::string folder = dir / "net";
  ::mkdir(folder.c_str(), 0755);
  SearchToken token = kNoSearchToken;
  auto rename = [&](const std::string& to) {
    WriteFileBytes(folder + "/z", "mine");
    const std::uint16_t code = Host().Rename(folder + "/z", folder + "/" + to, kFree, token);
    static_cast<void>(::unlink((folder + "/z").c_str()));
    return code;
  };
  // No search made yet: looked up.
  WriteFileBytes(folder + "/1.MSG", "theirs");
  EXPECT_EQ(rename("1.msg"), dos::kAccessDenied);

  token = SearchToTheEnd(folder);
  EXPECT_NE(token, kNoSearchToken);
  WriteFileBytes(folder + "/2.MSG", "theirs");  // another program, after the search
  WriteFileBytes(folder + "/3.msg", "theirs");
  EXPECT_EQ(rename("2.msg"), dos::kAccessDenied);
  EXPECT_EQ(rename("3.msg"), dos::kAccessDenied);
  EXPECT_EQ(rename("4.msg"), dos::kOk);
  EXPECT_EQ(ReadFileBytes(folder + "/4.msg"), "mine");

  // More names since the search than are noted: looked up.
  for (int i = 0; i < 300; ++i) WriteFileBytes(folder + "/x" + std::to_string(i), "");
  WriteFileBytes(folder + "/5.Msg", "theirs");
  EXPECT_EQ(rename("5.msg"), dos::kAccessDenied);
  for (const char* name : {"1.MSG", "2.MSG", "3.msg", "5.Msg"}) {
    EXPECT_EQ(ReadFileBytes(folder + "/" + name), "theirs") << name;
  }

  // The folder searched under a second path too: a name stored since is heard of by both.
  token = SearchToTheEnd(folder);
  const SearchToken viaDot = SearchToTheEnd(folder + "/.");
  WriteFileBytes(folder + "/7.MSG", "theirs");
  EXPECT_EQ(rename("7.msg"), dos::kAccessDenied);
  token = viaDot;
  EXPECT_EQ(rename("./7.msg"), dos::kAccessDenied);

  // Another folder in its place since its search, the old one removed or moved away:
  // looked up.
  for (bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "removed" : "moved away");
    token = SearchToTheEnd(folder);
    if (removed) {
      std::filesystem::remove_all(folder);
    } else {
      std::filesystem::rename(folder, folder + ".old");
    }
    ::mkdir(folder.c_str(), 0755);
    WriteFileBytes(folder + "/6.MSG", "theirs");
    EXPECT_EQ(rename("6.msg"), dos::kAccessDenied);
    EXPECT_EQ(ListDir(folder), (std::vector<std::string>{"6.MSG"}));
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0755);
  }
}

// The watch answers only for the search whose token the rename hands over, and only
// while it is its folder's latest: a search closed before its end, a later search of
// the folder (one closed after a name, too), or another folder's search, and the name is
// looked up in every letter case.
TEST(LinuxPlatform, RenameFreeAtLastSearchTakesOnlyATokenOfACompletedLatestSearch) {
  ScratchDir dir;
  const std::string folder = dir / "net", other = dir / "other";
  ::mkdir(folder.c_str(), 0755);
  ::mkdir(other.c_str(), 0755);
  WriteFileBytes(folder + "/1.MSG", "theirs");
  WriteFileBytes(folder + "/2.MSG", "theirs");
  auto closedAfterOneName = [&](const std::string& pattern) {
    SearchHandle search = kNoSearch;
    FoundEntry entry;
    EXPECT_EQ(Host().FindFirst(pattern, kAttrArchive, search, entry), 0);
    const SearchToken token = Host().FinishedSearch(search);
    Host().FindClose(search);
    return token;
  };
  struct Case {
    const char* what;
    std::function<SearchToken()> search;  // returns the token handed to the rename
  } cases[] = {
      {"a later search closed after one name",
       [&] {
         const SearchToken token = SearchToTheEnd(folder);
         WriteFileBytes(folder + "/7.MSG", "theirs");
         static_cast<void>(closedAfterOneName(folder + "/*.*"));
         return token;
       }},
      {"the search itself closed after one name, before it came to the name",
       [&] {
         WriteFileBytes(folder + "/7.MSG", "theirs");
         return closedAfterOneName(folder + "/*.MSG");
       }},
      {"another folder's search",
       [&] {
         WriteFileBytes(folder + "/7.MSG", "theirs");
         return SearchToTheEnd(other);
       }},
      {"no token",
       [&] {
         WriteFileBytes(folder + "/7.MSG", "theirs");
         return kNoSearchToken;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SearchToken token = c.search();
    WriteFileBytes(folder + "/z", "mine");
    EXPECT_EQ(Host().Rename(folder + "/z", folder + "/7.msg", OtherCases::FreeAtLastSearch, token),
              dos::kAccessDenied);
    EXPECT_EQ(ReadFileBytes(folder + "/7.MSG"), "theirs");
    EXPECT_FALSE(testing::PathExists(folder + "/7.msg"));
    static_cast<void>(::unlink((folder + "/z").c_str()));
    static_cast<void>(::unlink((folder + "/7.MSG").c_str()));
  }
}

// Replace swaps a file in whole; SameFile tells a writer holding the old file that the
// name has moved on to another file, or to none.
TEST(LinuxPlatform, ReplaceSwapsTheFileAndSameFileNoticesIt) {
  ScratchDir dir;
  WriteFileBytes(dir / "FAX.LOG", "old log");
  WriteFileBytes(dir / "fax.new", "new log");
  ::chmod((dir / "FAX.LOG").c_str(), 0662);  // writable by the group of a fax receiver
  ::chmod((dir / "fax.new").c_str(), 0600);
  FileHandle old = kNoFile;
  ASSERT_EQ(Host().Open(dir / "fax.log", kOpenReadOnly, old), 0);
  bool same = false;
  EXPECT_EQ(Host().SameFile(old, dir / "fax.log", same), 0);
  EXPECT_TRUE(same);

  // The new file takes this user's own old file's permissions, on its descriptor.
  FileHandle made = kNoFile;
  ASSERT_EQ(Host().Open(dir / "fax.new", kOpenReadWrite, made), 0);
  EXPECT_EQ(Host().TakeOwnerOf(made, old), 0);
  EXPECT_EQ(Host().Close(made), 0);
  EXPECT_EQ(Host().Replace(dir / "fax.new", dir / "fax.log"), 0);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"FAX.LOG"});
  EXPECT_EQ(ReadFileBytes(dir / "FAX.LOG"), "new log");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "FAX.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0662U);
  EXPECT_EQ(Host().SameFile(old, dir / "fax.log", same), 0);
  EXPECT_FALSE(same);
  EXPECT_EQ(ReadAllFrom(old), "old log");

  FileHandle current = kNoFile;
  ASSERT_EQ(Host().Open(dir / "fax.log", kOpenReadOnly, current), 0);
  EXPECT_EQ(Host().Delete(dir / "fax.log"), 0);
  EXPECT_EQ(Host().SameFile(current, dir / "fax.log", same), 0);
  EXPECT_FALSE(same);
  EXPECT_EQ(Host().Close(old), 0);
  EXPECT_EQ(Host().Close(current), 0);

  EXPECT_EQ(Host().Replace(dir / "missing", dir / "fax.log"), dos::kFileNotFound);
}

TEST(LinuxPlatform, ExistingNamesFoundInAnyCaseNewNamesAsWritten) {
  ScratchDir dir;
  ::mkdir((dir / "sub").c_str(), 0755);
  WriteFileBytes(dir / "sub/file.txt", "contents");
  DriveQ drive(dir.Path());

  for (std::string path : {dir / "SUB/FILE.TXT", dir / "Sub\\File.Txt",
                           std::string("Q:\\SUB\\FILE.TXT"), std::string("q:sub\\file.txt")}) {
    FileHandle file = kNoFile;
    ASSERT_EQ(Host().Open(path, kOpenReadOnly, file), 0) << path;
    EXPECT_EQ(ReadAllFrom(file), "contents") << path;
    EXPECT_EQ(Host().Close(file), 0);
  }
  std::string resolved;
  EXPECT_EQ(ResolveHostPath("Q:\\SUB\\FILE.TXT", resolved), 0);
  EXPECT_EQ(resolved, dir / "sub/file.txt");

  FileHandle file = kNoFile;
  ASSERT_EQ(Host().Create("Q:\\SUB\\New.Msg", file), 0);
  EXPECT_EQ(Host().Close(file), 0);
  ASSERT_EQ(Host().CreateNew(dir / "SUB/Fresh.MSG", file), 0);
  EXPECT_EQ(Host().Close(file), 0);
  EXPECT_EQ(ListDir(dir / "sub"), (std::vector<std::string>{"Fresh.MSG", "New.Msg", "file.txt"}));
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"sub"}));

  // Create of an existing name in other letter case truncates that file.
  ASSERT_EQ(Host().Create(dir / "SUB/FILE.TXT", file), 0);
  EXPECT_EQ(Host().Close(file), 0);
  EXPECT_EQ(ReadFileBytes(dir / "sub/file.txt"), "");
  EXPECT_EQ(ListDir(dir / "sub").size(), 3u);
}

// Every operation takes the path as written first and looks it up in other letter cases
// only when a name on it is missing so: a folder and a file stored in other letter cases
// are found by each, and nothing is made under the name as asked.
TEST(LinuxPlatform, EveryOperationFindsNamesStoredInOtherLetterCases) {
  ScratchDir dir;
  ::mkdir((dir / "Inbound").c_str(), 0755);
  WriteFileBytes(dir / "Inbound/fax.log", "log");
  WriteFileBytes(dir / "Inbound/fax.new", "new");
  const std::string asked = dir / "INBOUND/FAX.LOG";

  std::uint8_t attributes = 0;
  EXPECT_EQ(Host().GetAttributes(asked, attributes), 0);
  EXPECT_EQ(attributes, kAttrArchive);
  LocalDateTime when;
  EXPECT_EQ(FileModifiedTime(asked, when), 0);
  EXPECT_EQ(Host().SyncDirectory(dir / "INBOUND"), 0);
  SearchHandle search = kNoSearch;
  FoundEntry found;
  EXPECT_EQ(Host().FindFirst(dir / "INBOUND/*.LOG", 0, search, found), 0);
  EXPECT_EQ(found.Name, "fax.log");
  Host().FindClose(search);

  FileHandle file = kNoFile;
  ASSERT_EQ(Host().Open(asked, kOpenReadOnly, file), 0);
  bool same = false;
  EXPECT_EQ(Host().SameFile(file, asked, same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(Host().Close(file), 0);

  EXPECT_EQ(Host().Replace(dir / "INBOUND/FAX.NEW", asked), 0);
  EXPECT_EQ(ReadFileBytes(dir / "Inbound/fax.log"), "new");
  EXPECT_EQ(Host().Rename(asked, dir / "INBOUND/moved.log", OtherCases::Unused), 0);
  ASSERT_EQ(Host().CreateNew(dir / "INBOUND/FRESH.LOG", file, OtherCases::Unused), 0);
  EXPECT_EQ(Host().Close(file), 0);
  EXPECT_EQ(ListDir(dir / "Inbound"), (std::vector<std::string>{"FRESH.LOG", "moved.log"}));
  EXPECT_EQ(Host().Delete(dir / "INBOUND/MOVED.LOG"), 0);
  EXPECT_EQ(Host().Delete(dir / "INBOUND"), dos::kAccessDenied);
  EXPECT_EQ(ListDir(dir / "Inbound"), std::vector<std::string>{"FRESH.LOG"});
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"Inbound"});
}

TEST(LinuxPlatform, CreateNewAndRenameRefuseAnExistingNameInAnyCase) {
  // A name of few letters is looked up in each letter-case form; one of more letters
  // too in a large folder, and by reading the folder in a small one or when it has
  // very many letters. Every way, each form of a stored name counts as taken.
  struct Case {
    const char* stored;
    std::vector<const char*> asked;
    int others;  // other files in the folder
  } cases[] = {
      {"0000ABCD", {"0000ABCD", "0000abcd", "0000aBcD"}, 0},
      {"12.mSG", {"12.msg", "12.MSG", "12.Msg"}, 0},
      {"FaCe0bAd", {"face0bad", "FACE0BAD", "fAcE0BaD"}, 0},
      {"FaCe0bAd", {"face0bad", "FACE0BAD", "fAcE0BaD"}, 400},
      {"Mailer History.Dat", {"MAILER HISTORY.DAT", "mailer history.dat"}, 400},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (int i = 0; i < c.others; ++i) WriteFileBytes(dir / ("m" + std::to_string(i)), "");
    WriteFileBytes(dir / c.stored, "another instance's message");
    WriteFileBytes(dir / "z", "a finished message");
    for (const char* name : c.asked) {
      SCOPED_TRACE(std::string(name) + " among " + std::to_string(c.others));
      FileHandle file = 123;
      EXPECT_EQ(Host().CreateNew(dir / name, file), dos::kFileExists);
      EXPECT_EQ(file, kNoFile);
      EXPECT_EQ(Host().Rename(dir / "z", dir / name), dos::kAccessDenied);
    }
    EXPECT_EQ(ListDir(dir.Path()).size(), static_cast<std::size_t>(c.others) + 2);
    EXPECT_EQ(ReadFileBytes(dir / c.stored), "another instance's message");
    EXPECT_EQ(ReadFileBytes(dir / "z"), "a finished message");
  }
}

TEST(LinuxPlatform, ErrorNumbers) {
  ScratchDir dir;
  WriteFileBytes(dir / "file.txt", "x");
  ::mkdir((dir / "sub").c_str(), 0755);
  ::unsetenv("TARNWELL_DRIVE_Q");
  struct Case {
    std::string path;
    std::uint8_t mode;
    std::uint16_t code;
  } cases[] = {
      {dir / "missing.txt", kOpenReadOnly, dos::kFileNotFound},
      {dir / "nodir/file.txt", kOpenReadOnly, dos::kPathNotFound},
      {dir / "file.txt/x", kOpenReadOnly, dos::kPathNotFound},
      {dir / "sub", kOpenReadOnly, dos::kAccessDenied},
      {dir / "sub", kOpenReadWrite, dos::kAccessDenied},
      {"Q:\\FILE.TXT", kOpenReadOnly, dos::kPathNotFound},
      {"", kOpenReadOnly, dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    FileHandle file = 123;
    EXPECT_EQ(Host().Open(c.path, c.mode, file), c.code) << c.path;
    EXPECT_EQ(file, kNoFile) << c.path;
  }
  FileHandle file = kNoFile;
  EXPECT_EQ(Host().Create(dir / "nodir/new.txt", file), dos::kPathNotFound);
  EXPECT_EQ(Host().Create(dir / "sub", file), dos::kAccessDenied);
  EXPECT_EQ(Host().Delete(dir / "missing.txt"), dos::kFileNotFound);
  EXPECT_EQ(Host().Delete(dir / "nodir/missing.txt"), dos::kPathNotFound);
  EXPECT_EQ(Host().Delete(dir / "sub"), dos::kAccessDenied);
  std::uint8_t attributes = 0;
  EXPECT_EQ(Host().GetAttributes(dir / "missing.txt", attributes), dos::kFileNotFound);
  EXPECT_EQ(Host().GetAttributes(dir / "nodir/x", attributes), dos::kPathNotFound);
  EXPECT_EQ(Host().Delete(dir / "FILE.TXT"), 0);
  EXPECT_FALSE(testing::PathExists(dir / "file.txt"));
}

// A failure comes with what was being done, the host path and the system's text; a
// success, and a code the host did not report, with none.
TEST(LinuxPlatform, FailuresComeWithTheirCause) {
  ScratchDir dir;
  WriteFileBytes(dir / "file.txt", "x");
  WriteFileBytes(dir / "other.txt", "y");
  ::mkdir((dir / "sub").c_str(), 0755);
  FileHandle file = kNoFile;
  SearchHandle search = kNoSearch;
  FoundEntry found;
  struct Case {
    std::function<Status()> call;
    std::uint16_t code;
    std::string text;
  };
  const std::string kMissing = "No such file or directory";
  const Case cases[] = {
      {[&] { return Host().Open(dir / "missing.txt", kOpenReadOnly, file); }, dos::kFileNotFound,
       "open: " + (dir / "missing.txt") + ": " + kMissing},
      {[&] { return Host().Create(dir / "sub", file); }, dos::kAccessDenied,
       "create: " + (dir / "sub") + ": Is a directory"},
      {[&] { return Host().CreateNew(dir / "FILE.TXT", file); }, dos::kFileExists,
       "create: " + (dir / "file.txt") + ": File exists"},
      {[&] { return Host().Delete(dir / "sub"); }, dos::kAccessDenied,
       "delete: " + (dir / "sub") + ": Is a directory"},
      {[&] { return Host().Rename(dir / "other.txt", dir / "file.txt"); }, dos::kAccessDenied,
       "rename: " + (dir / "file.txt") + ": File exists"},
      {[&] { return Host().FindFirst(dir / "nodir/*.MSG", 0, search, found); }, dos::kPathNotFound,
       "search folder: " + (dir / "nodir") + ": " + kMissing},
      {[&] { return Host().SyncDirectory(dir / "nodir"); }, dos::kPathNotFound,
       "open folder: " + (dir / "nodir") + ": " + kMissing},
      {[&] { return Host().Open("Q:\\FILE.TXT", kOpenReadOnly, file); }, dos::kPathNotFound,
       "find drive: Q:\\FILE.TXT: Q: has no folder (TARNWELL_DRIVE_Q is not set)"},
      {[&] { return Host().FindFirst(dir / "*.NONE", 0, search, found); }, dos::kNoMoreFiles, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Status status = c.call();
    EXPECT_EQ(status.Code(), c.code);
    EXPECT_EQ(status.HasCause(), !c.text.empty());
    EXPECT_EQ(status.Text(), c.text);
    const std::uint16_t bare = status;  // a Status is its code wherever one is expected
    EXPECT_EQ(bare, c.code);
    if (search != kNoSearch) Host().FindClose(search);
    search = kNoSearch;
  }
  const Status opened = Host().Open(dir / "file.txt", kOpenReadOnly, file);
  EXPECT_TRUE(opened.Ok());
  EXPECT_FALSE(opened.HasCause());
  EXPECT_EQ(Host().Close(file), dos::kOk);
}

TEST(LinuxPlatform, AccessDeniedWithoutPermission) {
  ScratchDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  WriteFileBytes(dir / "inbound.his", "x");
  ::chmod((dir / "inbound.his").c_str(), 0444);
  WriteFileBytes(dir / "private.his", "x");
  ::chmod((dir / "private.his").c_str(), 0000);
  // The tests may run as root, who may open anything: ask as an ordinary user instead.
  auto openAsUser = [&](const char* name, std::uint8_t mode) {
    return InChild([&] {
      if (::geteuid() == 0 && ::setuid(65534) != 0) return 99;
      FileHandle file = kNoFile;
      return static_cast<int>(Host().Open(dir / name, mode, file));
    });
  };
  EXPECT_EQ(openAsUser("inbound.his", kOpenReadOnly), 0);
  EXPECT_EQ(openAsUser("inbound.his", kOpenReadWrite), dos::kAccessDenied);
  EXPECT_EQ(openAsUser("private.his", kOpenReadOnly), dos::kAccessDenied);
}

// Whether a file could be created in a folder, asked without creating one: the folder
// found in any letter case, missing, not a folder, or not writable for an ordinary user.
TEST(LinuxPlatform, MayCreateInAFolderCreatesNothing) {
  ScratchDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  std::filesystem::create_directory(dir / "Mail");
  std::filesystem::create_directory(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0555);
  WriteFileBytes(dir / "file", "x");
  EXPECT_EQ(Host().MayCreateIn(dir / "mail/"), 0);
  EXPECT_EQ(Host().MayCreateIn(dir / "missing/"), dos::kPathNotFound);
  EXPECT_EQ(Host().MayCreateIn(dir / "file"), dos::kPathNotFound);
  const int asUser = InChild([&] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) return 99;
    return static_cast<int>(Host().MayCreateIn(dir / "locked"));
  });
  EXPECT_EQ(asUser, dos::kAccessDenied);
  EXPECT_EQ(testing::ListDir(dir.Path()), (std::vector<std::string>{"Mail", "file", "locked"}));
}

TEST(LinuxPlatform, AttributesOfFilesAndDirectories) {
  ScratchDir dir;
  WriteFileBytes(dir / "rw", "x");
  WriteFileBytes(dir / "ro", "x");
  ::chmod((dir / "ro").c_str(), 0444);
  std::uint8_t attributes = 0;
  EXPECT_EQ(Host().GetAttributes(dir / "rw", attributes), 0);
  EXPECT_EQ(attributes, kAttrArchive);
  EXPECT_EQ(Host().GetAttributes(dir / "RO", attributes), 0);
  EXPECT_EQ(attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(Host().GetAttributes(dir.Path(), attributes), 0);
  EXPECT_EQ(attributes, kAttrDirectory);
}

std::set<std::string> FindAll(const std::string& pattern, std::uint8_t mask,
                              std::uint16_t& firstCode) {
  std::set<std::string> names;
  SearchHandle search = kNoSearch;
  FoundEntry entry;
  firstCode = Host().FindFirst(pattern, mask, search, entry);
  for (std::uint16_t code = firstCode; code == 0; code = Host().FindNext(search, entry)) {
    names.insert(entry.Name + (entry.Attributes == kAttrDirectory ? "/" : ""));
    if (names.size() > 100) break;
  }
  if (search != kNoSearch) Host().FindClose(search);
  return names;
}

TEST(LinuxPlatform, DirectorySearch) {
  ScratchDir dir;
  ::mkdir((dir / "Mail").c_str(), 0755);
  for (const char* name : {"7.msg", "12.MSG", "7.msg.bak", "README", "0006001B"}) {
    WriteFileBytes(dir / (std::string("Mail/") + name), "x");
  }
  ::mkdir((dir / "Mail/old.msg").c_str(), 0755);
  using Names = std::set<std::string>;
  struct Case {
    std::string pattern;
    std::uint8_t mask;
    std::uint16_t code;
    Names names;
  } cases[] = {
      {dir / "Mail/*.MSG", 0x21, 0, {"7.msg", "12.MSG"}},
      {dir / "MAIL\\*.msg", 0x21, 0, {"7.msg", "12.MSG"}},
      {dir / "Mail/*.MSG", 0x31, 0, {"7.msg", "12.MSG", "old.msg/"}},
      {dir / "Mail/*", 0x21, 0, {"README", "0006001B"}},
      {dir / "Mail/readme", 0x21, 0, {"README"}},
      {dir / "Mail/*.TXT", 0x21, dos::kNoMoreFiles, {}},
      {dir / "Mail/old.msg", 0x21, dos::kNoMoreFiles, {}},
      {dir / "nodir/*.MSG", 0x21, dos::kPathNotFound, {}},
  };
  for (const Case& c : cases) {
    std::uint16_t code = 0;
    EXPECT_EQ(FindAll(c.pattern, c.mask, code), c.names) << c.pattern;
    EXPECT_EQ(code, c.code) << c.pattern;
  }
  // Searches are independent and their handles are reused after FindClose.
  SearchHandle a = kNoSearch, b = kNoSearch;
  FoundEntry ea, eb;
  ASSERT_EQ(Host().FindFirst(dir / "Mail/*.MSG", 0x21, a, ea), 0);
  ASSERT_EQ(Host().FindFirst(dir / "Mail/README", 0x21, b, eb), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Host().FindNext(b, eb), dos::kNoMoreFiles);
  EXPECT_EQ(Host().FindNext(a, ea), 0);
  Host().FindClose(a);
  Host().FindClose(b);
  SearchHandle c = kNoSearch;
  ASSERT_EQ(Host().FindFirst(dir / "Mail/README", 0x21, c, eb), 0);
  EXPECT_TRUE(c == a || c == b);
  Host().FindClose(c);
}

TEST(LinuxPlatform, LockConflictsWithAnotherProcess) {
  ScratchDir dir;
  WriteFileBytes(dir / "lastcall.fd", std::string(448, '\0'));
  FileHandle file = kNoFile;
  ASSERT_EQ(Host().Open(dir / "lastcall.fd", kOpenReadWrite, file), 0);
  for (bool ofd : {false, true}) {
    LockHolder other(dir / "lastcall.fd", 100, 124, -1, ofd);
    ASSERT_TRUE(other.Locked());
    EXPECT_EQ(Host().Lock(file, 0, 224), dos::kLockViolation) << ofd;
    EXPECT_EQ(Host().Lock(file, 223, 1), dos::kLockViolation) << ofd;
    EXPECT_EQ(Host().Lock(file, 224, 224), 0) << ofd;  // beside the held range
    EXPECT_EQ(Host().Unlock(file, 224, 224), 0) << ofd;
    EXPECT_EQ(Host().Unlock(file, 0, 224), 0) << ofd;  // not held here: still success
  }
  // Once the other process has gone, the range is free.
  EXPECT_EQ(Host().Lock(file, 0, 224), 0);
  // The other process now meets this process's lock.
  EXPECT_EQ(InChild([&] {
              FileHandle own = kNoFile;
              if (Host().Open(dir / "lastcall.fd", kOpenReadWrite, own) != 0) return 99;
              return static_cast<int>(Host().Lock(own, 0, 1));
            }),
            dos::kLockViolation);
  EXPECT_EQ(Host().Unlock(file, 0, 224), 0);
  EXPECT_EQ(Host().Close(file), 0);
}

// SIGINT and SIGTERM are a break, which ends every wait begun before it: for a file
// held for sole use, for a range another process holds (retried for 15 seconds), a
// sleep. Each wait runs in a child, which the test signals a moment after it begins.
TEST(LinuxPlatform, ABreakEndsEveryWaitBegunBeforeIt) {
  ScratchDir dir;
  WriteFileBytes(dir / "FAXIN.LOG", "log\r\n");
  struct Wait {
    const char* What;
    int Signal;
    std::function<int()> Body;  // 0 when the wait ended as a break ends it
  };
  const Wait waits[] = {
      {"sole use", SIGTERM,
       [&] {
         const int other = ::open((dir / "FAXIN.LOG").c_str(), O_RDONLY);
         if (other < 0 || ::flock(other, LOCK_EX) != 0) return 90;
         FileHandle file = kNoFile;
         if (Host().Open(dir / "FAXIN.LOG", kOpenReadOnly, file) != 0) return 91;
         return Host().WaitForSoleUse(file) == dos::kLockViolation && Host().BreakPending() ? 0
                                                                                            : 92;
       }},
      {"a range another process holds", SIGINT,
       [&] {
         LockHolder other(dir / "FAXIN.LOG", 0, 0, -1, true);
         SharedFile log;
         if (!other.Locked() || !SharedOpen(log, dir / "FAXIN.LOG")) return 90;
         return SharedLock(log, 0, 0) == dos::kLockViolation ? 0 : 91;
       }},
      {"a sleep", SIGTERM,
       [&] {
         Host().SleepMilliseconds(20000);
         return Host().BreakPending() ? 0 : 90;
       }},
  };
  for (const Wait& wait : waits) {
    SCOPED_TRACE(wait.What);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(wait.Body());
    ::usleep(300 * 1000);
    ::kill(child, wait.Signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
}

TEST(LinuxPlatform, WritesUpToALimitThenDiskFull) {
  ScratchDir dir;
  // A file size limit in a child: the first 10 bytes go out, then the write fails.
  int code = InChild([&] {
    rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
    FileHandle file = kNoFile;
    if (Host().Create(dir / "big", file) != 0) return 99;
    std::uint32_t written = 0;
    std::uint16_t result = Host().Write(file, "0123456789abcdefghij", 20, written);
    return written == 10 ? static_cast<int>(result) : 97;
  });
  EXPECT_EQ(code, dos::kDiskFull);
  EXPECT_EQ(ReadFileBytes(dir / "big"), "0123456789");
}

TEST(LinuxPlatform, SeekSizeTruncateAndSync) {
  ScratchDir dir;
  DriveQ drive(dir.Path());
  FileHandle file = kNoFile;
  ASSERT_EQ(Host().Create("Q:\\DATA.BIN", file), 0);
  std::uint32_t written = 0;
  ASSERT_EQ(Host().Write(file, "abcdef", 6, written), 0);
  EXPECT_EQ(Host().Seek(file, 2), 0);
  EXPECT_EQ(ReadAllFrom(file), "cdef");
  EXPECT_EQ(Host().Truncate(file, 3), 0);
  std::int64_t size = 0;
  EXPECT_EQ(Host().FileSize(file, size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(Host().Sync(file), 0);
  EXPECT_EQ(Host().Close(file), 0);
  EXPECT_EQ(Host().SyncDirectory("Q:\\"), 0);
  EXPECT_EQ(Host().SyncDirectory(dir.Path()), 0);
  EXPECT_EQ(Host().SyncDirectory(""), 0);
  EXPECT_EQ(Host().SyncDirectory(dir / "nodir"), dos::kPathNotFound);
  EXPECT_EQ(ReadFileBytes(dir / "DATA.BIN"), "abc");
}

}  // namespace
}  // namespace tarnwell::platform
