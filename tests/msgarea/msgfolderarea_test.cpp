// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/msgfolderarea.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgarea/datetime.h"
#include "msgarea/msgarea.h"
#include "platform/doserror.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::ListDir;
using testing::Op;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;
using Names = std::vector<std::string>;

// 1995-03-07 09:05:03.04; the first temporary name is then 0087003C.
constexpr platform::LocalDateTime kNow{1995, 3, 7, 2, 9, 5, 3, 4};

DateTimeParts At(int year, int month, int day, int hour, int minute, int second) {
  return DateTimeParts{static_cast<std::uint16_t>(year),   static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day),    static_cast<std::uint16_t>(hour),
                       static_cast<std::uint16_t>(minute), static_cast<std::uint16_t>(second)};
}

// A stored-message header laid out field by field.
struct Header {
  std::string FromName, ToName, Subject, DateTimeText;  // without their zero bytes
  std::uint16_t DestNode = 0, OrigNode = 0, OrigNet = 0, DestNet = 0;
  std::uint32_t MsgDateStamp = 0, WriteStamp = 0;
  std::uint16_t Attributes = 0;
};

std::string HeaderBytes(const Header& h) {
  std::string bytes(190, '\0');
  auto text = [&](std::size_t at, const std::string& s) { bytes.replace(at, s.size(), s); };
  auto number = [&](std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  text(0, h.FromName);
  text(36, h.ToName);
  text(72, h.Subject);
  text(144, h.DateTimeText);
  number(166, h.DestNode, 2);
  number(168, h.OrigNode, 2);
  number(172, h.OrigNet, 2);
  number(174, h.DestNet, 2);
  number(176, h.MsgDateStamp, 4);
  number(180, h.WriteStamp, 4);
  number(186, h.Attributes, 2);
  return bytes;
}

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}
std::uint32_t Long(const std::string& bytes, std::size_t at) {
  return Word(bytes, at) | Word(bytes, at + 2) << 16;
}

// Builds one message in the folder through the area interface; the result of WriteMessage.
std::uint16_t Post(const std::string& folder, const std::function<void(MsgArea&)>& build) {
  MsgAreaHandle area;
  EXPECT_TRUE(OpenArea(area, "F" + folder));
  if (!area) return 0xFFFF;
  area->BeginMessage();
  build(*area);
  const std::uint16_t code = area->WriteMessage();
  EXPECT_TRUE(CloseArea(area));
  EXPECT_FALSE(area);
  return code;
}

// The steps of a cover page: names, subject, stamps, addresses, attributes, body.
void BuildCover(MsgArea& area) {
  const NetAddress own{2, 250, 100, 5};
  area.SetFromName("TARNWELL v1.00");
  area.SetToName("Sysop");
  area.SetSubject("/var/spool/fax/FAX0001.FAX");
  area.SetDateText("03-07-95");
  area.SetTimeText("09:05:02");
  area.SetOrigAddr(own);
  area.SetDestAddr(own);
  area.SetLocal(true);
  area.SetFileAttach(true);
  area.SetMailKind(2);
  area.PutKludgeLine("\x01PID: TARNWELL v1.00");
  area.PutLine("Fax received");
  area.PutText("end");
}

std::string CoverBytes() {
  Header h;
  h.FromName = "TARNWELL v1.00";
  h.ToName = "Sysop";
  h.Subject = "/var/spool/fax/FAX0001.FAX";
  h.DateTimeText = "07 Mar 95  09:05:02";
  h.DestNode = h.OrigNode = 100;
  h.DestNet = h.OrigNet = 250;
  h.MsgDateStamp = PackDosDateTime(At(1995, 3, 7, 9, 5, 0));
  h.WriteStamp = PackDosDateTime(At(1995, 3, 7, 9, 5, 3));
  h.Attributes = 0x0110;
  return HeaderBytes(h) +
         "\x01"
         "FMPT 5\r\x01TOPT 5\r\x01INTL 2:250/100.5 2:250/100.5\r"
         "\x01PID: TARNWELL v1.00\rFax received\rend";
}

// A file that a live run holds as its message in the making: open, with an OFD lock of
// the whole file, as the run that creates a temporary file takes one.
class LiveFile {
 public:
  explicit LiveFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &whole), 0) << path;
  }
  ~LiveFile() { ::close(fd_); }
  LiveFile(const LiveFile&) = delete;
  LiveFile& operator=(const LiveFile&) = delete;

 private:
  int fd_;
};

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST(MsgFolderArea, StoresTheMessageByteForByte) {
  TestPlatform host;
  host.FixedNow = kNow;
  ScratchDir dir;
  EXPECT_EQ(Post(dir.Path(), BuildCover), 0);
  EXPECT_EQ(ListDir(dir.Path()), (Names{"2.msg"}));  // no temporary file left
  EXPECT_EQ(ReadFileBytes(dir / "2.msg"), CoverBytes());
  EXPECT_EQ(Post(dir.Path(), BuildCover), 0);
  EXPECT_EQ(ListDir(dir.Path()), (Names{"2.msg", "3.msg"}));
}

TEST(MsgFolderArea, ControlLinesAndLineStarts) {
  TestPlatform host;
  const NetAddress plain{2, 250, 100, 0}, pointed{2, 250, 100, 5}, zoneless{0, 0, 0, 0};
  struct Case {
    const char* name;
    std::function<void(MsgArea&)> build;
    std::string body;
  } cases[] = {
      {"point 0",
       [&](MsgArea& a) {
         a.SetOrigAddr(plain);
         a.SetDestAddr(plain);
       },
       "\x01INTL 2:250/100 2:250/100\r"},
      {"point 5",
       [&](MsgArea& a) {
         a.SetOrigAddr(pointed);
         a.SetDestAddr(pointed);
       },
       "\x01"
       "FMPT 5\r\x01TOPT 5\r\x01INTL 2:250/100.5 2:250/100.5\r"},
      {"zone 0",
       [&](MsgArea& a) {
         a.SetOrigAddr(zoneless);
         a.SetDestAddr(zoneless);
       },
       ""},
      {"destination first",
       [&](MsgArea& a) {
         a.SetDestAddr(plain);
         a.SetOrigAddr({0, 1, 2, 0});
       },
       "\x01INTL 2:250/100 0:1/2\r"},
      {"every later call adds one",
       [&](MsgArea& a) {
         a.SetOrigAddr(plain);
         a.SetDestAddr({3, 1, 1, 0});
         a.SetOrigAddr(plain);
       },
       "\x01INTL 3:1/1 2:250/100\r\x01INTL 3:1/1 2:250/100\r"},
      {"text then control line",
       [&](MsgArea& a) {
         a.PutText("abc");
         a.SetDestAddr({1, 2, 3, 4});
       },
       "abc\r\x01TOPT 4\r"},
      {"line then control line",
       [&](MsgArea& a) {
         a.PutLine("abc");
         a.SetDestAddr({1, 2, 3, 4});
       },
       "abc\r\x01TOPT 4\r"},
      {"kludge adds no line start",
       [&](MsgArea& a) {
         a.PutText("abc");
         a.PutKludgeLine("\x01PID: X");
         a.PutChar('z');
       },
       "abc\x01PID: X\rz"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    EXPECT_EQ(Post(dir.Path(), c.build), 0) << c.name;
    const std::string bytes = ReadFileBytes(dir / "2.msg");
    ASSERT_GE(bytes.size(), 190U) << c.name;
    EXPECT_EQ(bytes.substr(190), c.body) << c.name;
  }
}

TEST(MsgFolderArea, DateAndTimeFields) {
  TestPlatform host;
  struct Case {
    const char* date;
    const char* time;
    std::string field;  // offsets 144 to 163
    DateTimeParts stamp;
  } cases[] = {
      {"12-31-99", "23:59:58", std::string("31 Dec 99  23:59:58\0", 20),
       At(1999, 12, 31, 23, 59, 0)},
      {"01-01-00", "13:45", std::string("01 Jan 00  13:45:00\0", 20), At(2000, 1, 1, 13, 45, 0)},
      {"03-07-94", "13:45:30", std::string("07 Mar 94  13:45:30\0", 20), At(1994, 3, 7, 13, 45, 0)},
      {"00-05-80", "00:00:00", std::string("05 ??? 80  00:00:00\0", 20), At(1980, 0, 5, 0, 0, 0)},
      {"13-05-79", "01:02:03", std::string("05 ??? 79  01:02:03\0", 20), At(2079, 13, 5, 1, 2, 0)},
      // Too short a date leaves blanks where it has no characters.
      {"12-3", "10:30", std::string("3  Dec     10:30:00\0", 20), At(2000, 12, 3, 10, 30, 0)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    auto build = [&](MsgArea& a) {
      a.SetDateText(c.date);
      a.SetTimeText(c.time);
    };
    EXPECT_EQ(Post(dir.Path(), build), 0);
    const std::string bytes = ReadFileBytes(dir / "2.msg");
    ASSERT_EQ(bytes.size(), 190U) << c.date;
    EXPECT_EQ(bytes.substr(144, 20), c.field) << c.date;
    EXPECT_EQ(Long(bytes, 176), PackDosDateTime(c.stamp)) << c.date;
  }
}

TEST(MsgFolderArea, NamesAttributesAndCuts) {
  TestPlatform host;
  ScratchDir dir;
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  const std::string eighty = forty + forty;
  EXPECT_EQ(Post(dir.Path(),
                 [&](MsgArea& a) {
                   a.SetFromName(forty);
                   a.SetToName("A long recipient name");
                   a.SetToName("Bob");  // the longer name's tail stays behind the zero
                   a.SetSubject(eighty);
                   a.SetLocal(true);
                   a.SetFileAttach(true);
                 }),
            0);
  std::string bytes = ReadFileBytes(dir / "2.msg");
  ASSERT_EQ(bytes.size(), 190U);
  EXPECT_EQ(bytes.substr(0, 36), forty.substr(0, 35) + '\0');
  EXPECT_EQ(bytes.substr(36, 36),
            std::string("Bob\0ng recipient name\0", 22) + std::string(14, '\0'));
  EXPECT_EQ(bytes.substr(72, 72), eighty.substr(0, 71) + '\0');
  EXPECT_EQ(Word(bytes, 186), 0x0110U);

  struct Case {
    std::function<void(MsgArea&)> build;
    std::uint32_t attributes;
  } cases[] = {
      {[](MsgArea& a) {
         a.SetLocal(true);
         a.SetFileAttach(true);
         a.SetLocal(false);
       },
       0x0010},
      {[](MsgArea& a) {
         a.SetFileAttach(true);
         a.SetFileAttach(false);
         a.SetLocal(true);
       },
       0x0100},
      {[](MsgArea& a) {
         a.SetLocal(true);
         a.SetLocal(true);
       },
       0x0100},
  };
  for (const Case& c : cases) {
    ScratchDir one;
    EXPECT_EQ(Post(one.Path(), c.build), 0);
    EXPECT_EQ(Word(ReadFileBytes(one / "2.msg"), 186), c.attributes);
  }
}

TEST(MsgFolderArea, NumberingFollowsTheHighestName) {
  TestPlatform host;
  struct Case {
    Names existing;
    std::uint32_t highest;
    const char* next;
  } cases[] = {
      {{}, 1, "2.msg"},
      {{"1.MSG"}, 1, "2.msg"},
      {{"1.MSG", "2.MSG", "7.MSG"}, 7, "8.msg"},
      {{"3.MSG", "README.MSG", "12A.MSG", "99"}, 3, "4.msg"},
      {{"0012.MSG"}, 12, "13.msg"},
      {{"7.msg", "9.Msg", "4.MSG"}, 9, "10.msg"},
      {{"5.MSG", "80.msg.bak", "60.txt", "0087003B"}, 5, "6.msg"},
      {{"65535.MSG"}, 65535, "0.msg"},
      // Not plain digits: read as a number is read anywhere else.
      {{"+9.MSG", " 8.MSG", "$A.MSG"}, 10, "11.msg"},
      {{"1000000007.MSG", "123456789.msg"}, 52501, "52502.msg"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::unique_ptr<LiveFile>> live;  // a temporary name among them is a live run's
    for (const std::string& name : c.existing) {
      WriteFileBytes(dir / name, "other");
      live.push_back(std::make_unique<LiveFile>(dir / name));
    }
    std::filesystem::create_directory(dir / "500.MSG");  // directories are not messages
    MsgFolderArea area;
    area.SetPath(dir.Path());
    EXPECT_EQ(area.HighestNumber(), c.highest) << c.next;
    EXPECT_EQ(Post(dir.Path(), [](MsgArea&) {}), 0);
    Names expected = c.existing;
    expected.push_back(c.next);
    expected.push_back("500.MSG");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(dir.Path()), expected);
    for (const std::string& name : c.existing) EXPECT_EQ(ReadFileBytes(dir / name), "other");
  }
}

TEST(MsgFolderArea, PathsAndFactory) {
  TestPlatform host;
  struct Case {
    std::string path, folder;
  } cases[] = {
      {"", ""},
      {"/var/spool/netmail", "/var/spool/netmail/"},
      {"/var/spool/netmail/", "/var/spool/netmail/"},
      {"C:\\NET", "C:\\NET\\"},
      {"C:", "C:\\"},
      {std::string(120, 'a'), std::string(110, 'a') + "/"},
  };
  for (const Case& c : cases) {
    MsgFolderArea area;
    area.SetPath(c.path);
    EXPECT_EQ(area.FolderPath(), c.folder);
  }

  MsgAreaHandle handle;
  struct Opened {
    const char* id;
    const char* folder;
  } opened[] = {{"f/tmp", "/tmp/"}, {"F", ""}};
  for (const Opened& c : opened) {
    EXPECT_TRUE(OpenArea(handle, c.id)) << c.id;
    auto* folder = dynamic_cast<MsgFolderArea*>(handle.get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->FolderPath(), c.folder);
    EXPECT_TRUE(CloseArea(handle));
    EXPECT_FALSE(handle);
  }
  for (const char* id : {"", "X/tmp", "E/tmp", "H/tmp", "J/tmp", "P/tmp", "S/tmp", "s"}) {
    handle = std::make_unique<MsgFolderArea>();
    EXPECT_FALSE(OpenArea(handle, id)) << id;
    EXPECT_FALSE(handle) << id;
  }
  EXPECT_FALSE(CloseArea(handle));
}

TEST(MsgFolderArea, DosStyleFolderOnADrive) {
  TestPlatform host;
  host.FixedNow = kNow;
  ScratchDir dir;
  std::filesystem::create_directory(dir / "netmail");
  WriteFileBytes(dir / "netmail/41.MSG", "other");
  ::setenv("TARNWELL_DRIVE_N", dir.Path().c_str(), 1);
  EXPECT_EQ(Post("N:\\NETMAIL", BuildCover), 0);
  ::unsetenv("TARNWELL_DRIVE_N");
  EXPECT_EQ(ListDir(dir / "netmail"), (Names{"41.MSG", "42.msg"}));
}

// Another program stores messages from the number just found free on, before the
// rename: the message reads the folder again and takes the next number after them, and
// no other message is ever replaced.
TEST(MsgFolderArea, TakenNumberMovesOnToTheNext) {
  TestPlatform host;
  ScratchDir dir;
  host.BeforeCall = [&](Op op) -> std::uint16_t {
    if (op == Op::Rename && host.Calls(Op::Rename) == 1) {
      for (int n = 2; n <= 6; ++n) WriteFileBytes(dir / (std::to_string(n) + ".MSG"), "other");
    }
    return 0;
  };
  EXPECT_EQ(Post(dir.Path(), [](MsgArea& area) { area.PutLine("mine"); }), 0);
  EXPECT_EQ(ListDir(dir.Path()), (Names{"2.MSG", "3.MSG", "4.MSG", "5.MSG", "6.MSG", "7.msg"}));
  EXPECT_EQ(ReadFileBytes(dir / "2.MSG"), "other");
  EXPECT_EQ(ReadFileBytes(dir / "7.msg").substr(msgheader::kSize), "mine\r");
  EXPECT_EQ(host.Calls(Op::Rename), 2);
}

// When every number it tries is taken first, the message gives up after a bound and
// leaves nothing of its own behind.
// Another program that stores a message under whatever number this one is about to
// take, every time.
class NumberThief : public platform::PassThroughPlatform {
 public:
  NumberThief() : PassThroughPlatform(platform::LinuxHost()), previous_(platform::Install(this)) {}
  ~NumberThief() override { platform::Install(previous_); }
  platform::Status Rename(std::string_view from, std::string_view to, platform::OtherCases others,
                          platform::SearchToken search) override {
    ++renames;
    taken.emplace_back(to);
    WriteFileBytes(std::string(to), "other");
    return Inner().Rename(from, to, others, search);
  }
  int renames = 0;
  Names taken;

 private:
  platform::Platform* previous_;
};

// When every number it tries is taken first, the message gives up after a bound and
// leaves nothing of its own behind. The numbers it tried rise, skipping further ahead
// at each try.
TEST(MsgFolderArea, NumbersTakenEveryTimeGiveUpAfterTheBound) {
  ScratchDir dir;
  NumberThief thief;
  EXPECT_EQ(Post(dir.Path(), [](MsgArea& area) { area.PutLine("mine"); }), dos::kAccessDenied);
  EXPECT_EQ(thief.renames, kNumberTries);
  const Names names = ListDir(dir.Path());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kNumberTries));
  for (const std::string& name : names) EXPECT_EQ(ReadFileBytes(dir / name), "other") << name;
  ASSERT_GE(thief.taken.size(), 4U);
  EXPECT_EQ(thief.taken[0], dir / "2.msg");
  EXPECT_EQ(thief.taken[1], dir / "3.msg");  // the folder read again: 2 is the highest
  EXPECT_EQ(thief.taken[2], dir / "5.msg");
  EXPECT_EQ(thief.taken[3], dir / "8.msg");
}

TEST(MsgFolderArea, AbandonedMessagesLeaveNothing) {
  TestPlatform host;
  ScratchDir dir;
  MsgAreaHandle area;
  ASSERT_TRUE(OpenArea(area, "F" + dir.Path()));
  area->BeginMessage();
  area->PutLine("first");
  EXPECT_EQ(ListDir(dir.Path()).size(), 1U);
  area->BeginMessage();  // abandons the first
  area->PutLine("second");
  EXPECT_EQ(ListDir(dir.Path()).size(), 1U);
  EXPECT_TRUE(CloseArea(area));  // abandons the second
  EXPECT_EQ(ListDir(dir.Path()), Names{});
}

TEST(MsgFolderArea, MissingFolderCreatesNothing) {
  TestPlatform host;
  ScratchDir dir;
  EXPECT_EQ(Post(dir / "missing", BuildCover), 1);
  EXPECT_EQ(ListDir(dir.Path()), Names{});
}

TEST(MsgFolderArea, TakenTemporaryNameIsNeverReused) {
  TestPlatform host;
  host.FixedNow = kNow;
  ScratchDir dir;
  WriteFileBytes(dir / "0087003C", "STALE");
  const LiveFile other(dir / "0087003C");  // another instance's, still being built
  {
    MsgFolderArea area;
    area.SetPath(dir.Path());
    area.BeginMessage();
    EXPECT_EQ(area.TempName(), dir.Path() + "/0087003D");
    BuildCover(area);
    EXPECT_EQ(area.WriteMessage(), 0);
    // Another instance now builds its message under the name just given up.
    WriteFileBytes(dir / "0087003D", "theirs");
    const LiveFile theirs(dir / "0087003D");
    area.BeginMessage();
    EXPECT_EQ(area.TempName(), dir.Path() + "/0087003E");
  }
  EXPECT_EQ(ListDir(dir.Path()), (Names{"0087003C", "0087003D", "2.msg"}));
  EXPECT_EQ(ReadFileBytes(dir / "0087003C"), "STALE");
  EXPECT_EQ(ReadFileBytes(dir / "0087003D"), "theirs");
  EXPECT_EQ(ReadFileBytes(dir / "2.msg"), CoverBytes());
}

// The first message of a run removes the temporary files that runs which died left:
// the program's own names (eight hexadecimal digits in capitals, no extension) that no
// live run holds locked. Everything else stays.
TEST(MsgFolderArea, DeadRunsTemporaryFilesGoBeforeTheFirstMessage) {
  TestPlatform host;
  host.FixedNow = kNow;
  ScratchDir dir;
  const Names dead = {"0087003C", "FFFFFFFF", "00000000"};
  const Names others = {"0087003c", "0087003D.TMP", "087003D", "0087003DA", "G087003D", "7.msg"};
  for (const std::string& name : dead) WriteFileBytes(dir / name, "dead");
  for (const std::string& name : others) WriteFileBytes(dir / name, "other");
  WriteFileBytes(dir / "12345678", "live");
  const LiveFile live(dir / "12345678");
  std::filesystem::create_directory(dir / "ABCDEF01");
  std::filesystem::create_symlink(dir / "7.msg", dir / "ABCDEF02");
  EXPECT_EQ(Post(dir.Path(), BuildCover), 0);
  Names left = others;
  left.insert(left.end(), {"12345678", "8.msg", "ABCDEF01", "ABCDEF02"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(ListDir(dir.Path()), left);
  EXPECT_EQ(ReadFileBytes(dir / "12345678"), "live");
  EXPECT_TRUE(host.ErrorLines.empty());
  // The folder is looked at once a run: a file left after that waits for the next run.
  WriteFileBytes(dir / "0087003E", "dead");
  EXPECT_EQ(Post(dir.Path(), BuildCover), 0);
  EXPECT_TRUE(testing::PathExists(dir / "0087003E"));
}

TEST(MsgFolderArea, HundredTakenNamesGiveUp) {
  TestPlatform host;
  host.FixedNow = kNow;
  ScratchDir dir;
  std::vector<std::unique_ptr<LiveFile>> live;  // a hundred messages in the making elsewhere
  for (std::uint32_t v = 0x0087003C; v < 0x0087003C + 100; ++v) {
    WriteFileBytes(dir / HexLong(v).str(), "STALE");
    live.push_back(std::make_unique<LiveFile>(dir / HexLong(v).str()));
  }
  MsgFolderArea area;
  area.SetPath(dir.Path());
  area.BeginMessage();
  EXPECT_EQ(area.BeginError(), kBeginNoTempFile);
  EXPECT_FALSE(area.TempOpen());
  BuildCover(area);
  EXPECT_EQ(area.WriteMessage(), 1);
  EXPECT_EQ(ListDir(dir.Path()).size(), 100U);
  EXPECT_EQ(host.Calls(Op::CreateNew), 100);

  // One name free at the end of the range is found.
  live.pop_back();
  std::filesystem::remove(dir / HexLong(0x0087003C + 99).str());
  area.BeginMessage();
  EXPECT_EQ(area.BeginError(), 0);
  EXPECT_EQ(area.TempName(), dir.Path() + "/" + HexLong(0x0087003C + 99).str());
}

TEST(MsgFolderArea, FailedFlushToDiskStoresNothing) {
  TestPlatform host;
  ScratchDir dir;
  host.FailAt(Op::Sync, 1, dos::kWriteFault);
  EXPECT_EQ(Post(dir.Path(), BuildCover), 1);
  EXPECT_EQ(host.Calls(Op::Rename), 0);
  EXPECT_EQ(ListDir(dir.Path()), Names{});
}

// Fails each platform call of posting one message in turn: the folder then holds the
// whole message and the result is 0, or it holds nothing and the result is not 0.
TEST(MsgFolderArea, EveryFailurePointLeavesAWholeMessageOrNothing) {
  const Op ops[] = {Op::CreateNew, Op::Seek,  Op::Read,   Op::Write,     Op::FileSize,
                    Op::Sync,      Op::Close, Op::Rename, Op::FindFirst, Op::FindNext};
  std::map<Op, int> cleanCalls;
  {
    TestPlatform host;
    host.FixedNow = kNow;
    ScratchDir dir;
    ASSERT_EQ(Post(dir.Path(), BuildCover), 0);
    for (Op op : ops) cleanCalls[op] = host.Calls(op);
  }
  const int descriptors = OpenDescriptors();
  int failures = 0;
  for (Op op : ops) {
    for (int nth = 1; nth <= cleanCalls[op]; ++nth) {
      TestPlatform host;
      host.FixedNow = kNow;
      ScratchDir dir;
      host.FailAt(op, nth, op == Op::Rename ? dos::kAccessDenied : dos::kWriteFault);
      const std::uint16_t code = Post(dir.Path(), BuildCover);
      const Names names = ListDir(dir.Path());
      SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
      if (code == 0) {
        EXPECT_EQ(names, (Names{"2.msg"}));
        EXPECT_EQ(ReadFileBytes(dir / "2.msg"), CoverBytes());
      } else {
        ++failures;
        EXPECT_EQ(names, Names{});
      }
      EXPECT_EQ(OpenDescriptors(), descriptors);
    }
  }
  EXPECT_GT(failures, 100);
}

}  // namespace
}  // namespace tarnwell
