// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/msgfolderarea.h"

#include <algorithm>
#include <array>

#include "msgarea/datetime.h"
#include "platform/doserror.h"
#include "platform/platform.h"
#include "support/littleendian.h"
#include "support/sharedfile.h"
#include "support/strutil.h"

namespace tarnwell {

namespace {

constexpr std::uint16_t kWindowSize = 4000;
constexpr char kCarriageReturn = 13;
constexpr std::uint8_t kFoundFiles = platform::kAttrReadOnly | platform::kAttrArchive;

platform::Platform& Host() { return platform::Current(); }

// Characters from..from+count-1 (1-based) of text, as many as it has.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t count) {
  if (from > text.size()) return {};
  return text.substr(from - 1, count);
}

// The same, with a blank for each position the text does not reach.
void AppendCharsOrBlanks(Text& out, std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) out += i <= text.size() ? text[i - 1] : ' ';
}

// A whole text read as a number: leading blanks, an optional sign, decimal digits or
// "$" and hexadecimal digits, nothing after them.
bool ReadNumber(std::string_view text, std::int32_t& value) {
  std::uint16_t errorPosition = 0;
  return ConvertNumber(text, value, errorPosition);
}

// The number a message's name holds before its first dot. Up to nine decimal digits,
// the way messages are named, are read here at once; any other text as ReadNumber reads
// it.
bool ReadMessageNumber(std::string_view name, std::int32_t& value) {
  std::int32_t n = 0;
  std::size_t digits = 0;
  for (; digits < name.size() && name[digits] != '.'; ++digits) {
    const char c = name[digits];
    if (c < '0' || c > '9' || digits == 9) return ReadNumber(name.substr(0, name.find('.')), value);
    n = n * 10 + (c - '0');
  }
  if (digits == 0) return ReadNumber(name.substr(0, name.find('.')), value);
  value = n;
  return true;
}

// The eight hexadecimal digits that end a temporary name, as a number.
bool TrailingHex8(std::string_view name, std::uint32_t& value) {
  if (name.size() < 8) return false;
  value = 0;
  for (char c : name.substr(name.size() - 8)) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = (value << 4) | digit;
  }
  return true;
}

// A name this program gives a temporary file: eight hexadecimal digits in capitals, no
// extension.
bool IsTempName(std::string_view name) {
  std::uint32_t value = 0;
  return name.size() == 8 && TrailingHex8(name, value);
}

// The folder whose dead temporary files this run removed already.
ShortString<128> Swept;

// Removes the temporary files that runs which ended without storing their message (a
// kill, a power cut) left in the folder. A run holds a lock on its temporary file from
// just after creating it until it is renamed or removed, so a file of such a name that
// can be locked belongs to no live run. It goes while the lock is held, and only when
// its name still names the file locked; a run that created the name just then finds
// its file gone, or locked, and takes the next name. Nothing else is touched, nor is
// anything on a file system without locks.
void RemoveDeadTempFiles(std::string_view folder) {
  platform::Platform& host = Host();
  const Text pattern = Cat({folder, "????????"});
  platform::SearchHandle search = platform::kNoSearch;
  platform::FoundEntry entry;
  for (std::uint16_t code = host.FindFirst(pattern, kFoundFiles, search, entry); code == dos::kOk;
       code = host.FindNext(search, entry)) {
    if (!IsTempName(entry.Name)) continue;
    const Text path = Cat({folder, entry.Name});
    platform::FileHandle file = platform::kNoFile;
    if (host.Open(path, platform::kOpenReadWrite, file) != dos::kOk) continue;
    bool same = false;
    if (host.Lock(file, 0, 0) == dos::kOk && host.SameFile(file, path, same) == dos::kOk && same) {
      static_cast<void>(host.Delete(path));
    }
    static_cast<void>(host.Close(file));
  }
  // What could not be looked at or removed is no failure of the run.
  if (search != platform::kNoSearch) host.FindClose(search);
}

}  // namespace

MsgFolderArea::MsgFolderArea() : msgFile_(kWindowSize) {}

MsgFolderArea::~MsgFolderArea() { CleanUp(); }

void MsgFolderArea::SetPath(std::string_view path) {
  folderPath_ = AppendBackslash(path.substr(0, 110));
}

// ---- Bytes of the temporary file ---------------------------------------------------
// Each positions first and does nothing more when that fails. The setting and body
// operations report nothing to their caller, but a byte that did not reach the file
// (or could not be read back) is remembered, so that WriteMessage never stores a
// message that differs from the one built.

void MsgFolderArea::NoteLostBytes() {
  if (!lostBytes_ && failure_.Ok()) failure_ = msgFile_.LastFailure().WithCode(1);
  lostBytes_ = true;
}

void MsgFolderArea::WriteBytesAt(std::int32_t position, const void* bytes, std::uint16_t count) {
  if (!msgFile_.SeekTo(position) || !msgFile_.WriteData(bytes, count)) NoteLostBytes();
}

void MsgFolderArea::WriteByteAt(std::int32_t position, std::uint8_t byte) {
  WriteBytesAt(position, &byte, 1);
}

void MsgFolderArea::WriteWordAt(std::int32_t position, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreLe16(bytes, value);
  WriteBytesAt(position, bytes, 2);
}

void MsgFolderArea::WriteLongAt(std::int32_t position, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  WriteBytesAt(position, bytes, 4);
}

std::uint8_t MsgFolderArea::ReadByteAt(std::int32_t position) {
  std::uint8_t byte = 0;
  std::uint16_t got = 0;
  if (!msgFile_.SeekTo(position) || !msgFile_.ReadData(&byte, 1, got) || got != 1) {
    NoteLostBytes();
    return 0;
  }
  return byte;
}

void MsgFolderArea::WriteTextAt(std::int32_t position, std::string_view text) {
  if (!msgFile_.SeekTo(position)) {
    NoteLostBytes();
    return;
  }
  const std::uint8_t zero = 0;
  if (!msgFile_.WriteData(text.data(), static_cast<std::uint16_t>(text.size())) ||
      !msgFile_.WriteData(&zero, 1)) {
    NoteLostBytes();
  }
}

// A control line always starts a line; an empty body gets no leading carriage return.
void MsgFolderArea::EnsureLineStart() {
  if (bodyPos_ != msgheader::kSize && ReadByteAt(bodyPos_ - 1) != kCarriageReturn) {
    PutChar(kCarriageReturn);
  }
}

// ---- Header fields -----------------------------------------------------------------

void MsgFolderArea::SetFromName(std::string_view name) {
  WriteTextAt(msgheader::kFromName, name.substr(0, 35));
}

void MsgFolderArea::SetToName(std::string_view name) {
  WriteTextAt(msgheader::kToName, name.substr(0, 35));
}

void MsgFolderArea::SetSubject(std::string_view subject) {
  WriteTextAt(msgheader::kSubject, subject.substr(0, 71));
}

void MsgFolderArea::SetDateText(std::string_view date) {
  msgDateText_ = date;
  std::int32_t month = 0;
  if (!ReadNumber(Chars(date, 1, 2), month)) month = 0;
  // "DD Mon YY  ": the day and year characters as given, the month by name.
  Text field;
  AppendCharsOrBlanks(field, date, 4, 2);
  field += ' ';
  field += MonthName(static_cast<std::uint32_t>(month));
  field += ' ';
  AppendCharsOrBlanks(field, date, 7, 2);
  field += "  ";
  for (std::size_t i = 0; i < field.size(); ++i) {
    WriteByteAt(msgheader::kDateTimeText + static_cast<std::int32_t>(i), field.Byte(i));
  }
}

void MsgFolderArea::SetTimeText(std::string_view time) {
  msgTimeText_ = time;
  // "HH:MM" becomes "HH:MM:00"; a full "HH:MM:SS" keeps its seconds.
  const Text withSeconds = Cat({time, ":00"});
  WriteTextAt(msgheader::kTimeOfText, withSeconds.view().substr(0, 8));
}

void MsgFolderArea::SetLocal(bool flag) {
  constexpr std::int32_t kHighByte = msgheader::kAttributes + 1;
  constexpr std::uint8_t kBit = msgheader::kAttrLocal >> 8;
  std::uint8_t b = ReadByteAt(kHighByte);
  b = flag ? static_cast<std::uint8_t>(b | kBit) : static_cast<std::uint8_t>(b & ~kBit);
  WriteByteAt(kHighByte, b);
}

void MsgFolderArea::SetFileAttach(bool flag) {
  constexpr std::uint8_t kBit = msgheader::kAttrFileAttached;
  std::uint8_t b = ReadByteAt(msgheader::kAttributes);
  b = flag ? static_cast<std::uint8_t>(b | kBit) : static_cast<std::uint8_t>(b & ~kBit);
  WriteByteAt(msgheader::kAttributes, b);
}

// ---- Addresses -------------------------------------------------------------------
// Zones and points travel in control lines of the body: FMPT and TOPT for points,
// INTL (destination first) once the other address has a zone.

void MsgFolderArea::PutIntlLine() {
  EnsureLineStart();
  PutLine(Cat({"\x01INTL ", FormatNetAddress(destAddr_), " ", FormatNetAddress(origAddr_)}));
}

void MsgFolderArea::SetDestAddr(const NetAddress& address) {
  destAddr_ = address;
  WriteWordAt(msgheader::kDestNet, address.Net);
  WriteWordAt(msgheader::kDestNode, address.Node);
  if (address.Point != 0) {
    EnsureLineStart();
    PutLine(Cat({"\x01TOPT ", IntToText(address.Point)}));
  }
  if (origAddr_.Zone != 0) PutIntlLine();
}

void MsgFolderArea::SetOrigAddr(const NetAddress& address) {
  origAddr_ = address;
  WriteWordAt(msgheader::kOrigNet, address.Net);
  WriteWordAt(msgheader::kOrigNode, address.Node);
  if (address.Point != 0) {
    EnsureLineStart();
    PutLine(
        Cat({"\x01"
             "FMPT ",
             IntToText(address.Point)}));
  }
  if (destAddr_.Zone != 0) PutIntlLine();
}

// ---- Body --------------------------------------------------------------------------

void MsgFolderArea::PutChar(char ch) {
  WriteByteAt(bodyPos_, static_cast<std::uint8_t>(ch));
  ++bodyPos_;  // also when the write failed
}

void MsgFolderArea::PutText(std::string_view text) {
  for (char ch : text) PutChar(ch);
}

void MsgFolderArea::PutLine(std::string_view text) {
  PutText(text);
  PutChar(kCarriageReturn);
}

// ---- Messages ----------------------------------------------------------------------

namespace {
// The area whose message is being built: a run that ends early removes its file.
MsgFolderArea* InProgress = nullptr;
}  // namespace

void DiscardMessageInProgress() {
  if (InProgress != nullptr) InProgress->Discard();
}

void MsgFolderArea::NoteTempOpen(bool open) {
  tempOpen_ = open;
  if (open) {
    InProgress = this;
  } else if (InProgress == this) {
    InProgress = nullptr;
  }
}

// The file goes while it is still open, and so locked: a name is removed or renamed
// only by the run that holds the lock of the file it names.
void MsgFolderArea::CleanUp() {
  if (!tempOpen_) return;
  static_cast<void>(EraseFile(tempName_));
  static_cast<void>(msgFile_.CloseFile());
  NoteTempOpen(false);
}

// Locks the temporary file just created for as long as it is open, so that a later
// run can tell it from the file of a run that died. False when a run that removes dead
// temporary files came first (the file is locked by it, or no longer at its name): the
// file is closed and left to that run, and the name counts as taken. A file system
// without locks is no obstacle.
bool MsgFolderArea::HoldTempFile() {
  const platform::FileHandle file = msgFile_.Handle();
  const std::uint16_t locked = Host().Lock(file, 0, 0);
  bool same = false;
  if ((locked == dos::kOk || locked == dos::kInvalidFunction) &&
      Host().SameFile(file, tempName_, same) == dos::kOk && same) {
    return true;
  }
  static_cast<void>(msgFile_.CloseFile());
  return false;
}

void MsgFolderArea::BeginMessage() {
  beginError_ = 0;
  lostBytes_ = false;
  failure_ = dos::kOk;
  bodyPos_ = msgheader::kSize;
  destAddr_.Zone = 0;
  destAddr_.Point = 0;
  origAddr_.Zone = 0;
  origAddr_.Point = 0;
  CleanUp();

  tempName_ = TempFileName(folderPath_);
  if (tempName_.empty()) {
    beginError_ = kBeginNoTempName;
    return;
  }

  // The file is created new, never opened with old contents: a file of that name is
  // another instance's message in the making, or a stale one whose bytes would end up
  // in this message. A taken name moves on to the next eight-digit value. Temporary
  // names are always made in capitals, so only the name as written can be taken by
  // this program; its other letter cases are not looked up.
  const std::string_view prefix = tempName_.view().substr(0, tempName_.size() - 8);
  std::uint32_t value = 0;
  const int tries = TrailingHex8(tempName_, value) ? kTempNameTries : 1;
  const Text folderPart(prefix);
  // The first message of a run in a folder clears it of temporary files that no live
  // run owns.
  if (Swept != folderPath_) {
    RemoveDeadTempFiles(folderPath_);
    Swept = folderPath_;
  }
  platform::Status created = dos::kFileExists;
  for (int i = 0; i < tries; ++i) {
    if (i > 0) tempName_ = Cat({folderPart, HexLong(value + static_cast<std::uint32_t>(i))});
    created = msgFile_.CreateNewFile(tempName_, platform::OtherCases::Unused);
    if (created.Ok() && !HoldTempFile()) created = dos::kFileExists;
    if (created != dos::kFileExists) break;
  }
  if (!created.Ok()) {
    beginError_ = kBeginNoTempFile;
    failure_ = created.WithCode(1);
    return;
  }
  NoteTempOpen(true);

  // The whole header at once, all zero.
  if (msgFile_.SeekTo(0)) {
    const std::array<std::uint8_t, msgheader::kSize> zeros{};
    static_cast<void>(msgFile_.WriteData(zeros.data(), msgheader::kSize));
  }
  // The header's fields come next, in any order: with the window back over the whole
  // header they are set in memory and reach the file together when the body begins.
  static_cast<void>(msgFile_.SeekTo(0));
}

platform::Status MsgFolderArea::WriteMessage() {
  WriteLongAt(msgheader::kWriteStamp, CurrentDosDateTime());

  // The message's own date and time, from the texts it was given; seconds 0.
  DateTimeParts stamp;
  const std::int32_t year = TextToInt32Trimmed(Chars(msgDateText_, 7, 2));
  stamp.Year = static_cast<std::uint16_t>(year > 79 ? 1900 + year : 2000 + year);
  stamp.Month = static_cast<std::uint16_t>(TextToInt32Trimmed(Chars(msgDateText_, 1, 2)));
  stamp.Day = static_cast<std::uint16_t>(TextToInt32Trimmed(Chars(msgDateText_, 4, 2)));
  stamp.Hour = static_cast<std::uint16_t>(TextToInt32Trimmed(Chars(msgTimeText_, 1, 2)));
  stamp.Minute = static_cast<std::uint16_t>(TextToInt32Trimmed(Chars(msgTimeText_, 4, 2)));
  stamp.Second = 0;
  WriteLongAt(msgheader::kMsgDateStamp, PackDosDateTime(stamp));

  std::uint32_t highest = HighestNumber();
  auto number = static_cast<std::uint16_t>((highest + 1U) & 0xFFFFU);
  // Without a temporary file, or with one that is not the message that was built, the
  // message fails for what failed first.
  if (!tempOpen_ || lostBytes_) return failure_.Ok() ? platform::Status(1) : failure_;

  // On disk before it gets its number, so a power cut cannot leave a numbered
  // message whose bytes never reached the disk.
  if (platform::Status synced = msgFile_.SyncToDisk(); !synced.Ok()) return synced.WithCode(1);
  // The file stays open, and so locked, until it has its number.
  platform::Status renamed;
  for (int attempt = 1;; ++attempt) {
    const Text target = Cat({folderPath_, IntToText(number), ".msg"});
    // The folder was just read to its end and held no *.MSG name, in any letter case,
    // numbered above the highest: only names created since that search need looking at.
    // A number that wrapped round past 65535 is looked up in every letter case, and so
    // is any name when the search did not get to the end.
    const platform::OtherCases others =
        number > highest ? platform::OtherCases::FreeAtLastSearch : platform::OtherCases::Taken;
    renamed = Host().Rename(tempName_, target, others, lastSearch_);
    // Once renamed, the temporary name is no longer ours: another instance may have
    // created a file of that name for its own message by now.
    if (renamed.Ok()) {
      NoteTempOpen(false);
      static_cast<void>(msgFile_.CloseFile());  // its bytes are on the disk already
      break;
    }
    // The number was taken since the folder was read (another instance, a tosser, an
    // editor): the message moves on to a higher one. Any other refusal is final. The
    // folder is read again at the first refusal, and at every tenth, in case many
    // messages arrived at once. Otherwise the message does not read it: instances
    // posting side by side store their messages faster than a large folder is read,
    // and every one of them aims at the number after the highest. So each further
    // try skips a little further ahead (1, 2, 3, ... past the last one), and a message
    // that keeps losing soon gets ahead of the others instead of chasing them; a gap
    // in the numbering is harmless. Whatever the look finds, the rename's own failure is
    // the one reported.
    std::uint8_t attributes = 0;
    const bool taken =
        renamed == dos::kAccessDenied && Host().GetAttributes(target, attributes).Ok();
    if (!taken || attempt == kNumberTries) break;
    std::uint32_t next = number + static_cast<std::uint32_t>(attempt);
    if (attempt % kNumberRereadEvery == 1) {
      highest = HighestNumber();
      next = std::max(next, highest + 1U);
    }
    number = static_cast<std::uint16_t>(next & 0xFFFFU);
  }
  return renamed;
}

std::uint32_t MsgFolderArea::HighestNumber() {
  std::uint32_t highest = 1;
  platform::SearchHandle search = platform::kNoSearch;
  platform::FoundEntry entry;
  const Text pattern = Cat({folderPath_, "*.MSG"});
  platform::Platform& host = Host();
  for (std::uint16_t code = host.FindFirst(pattern, kFoundFiles, search, entry); code == dos::kOk;
       code = host.FindNext(search, entry)) {
    const std::string_view name = entry.Name;
    std::int32_t value = 0;
    if (!ReadMessageNumber(name, value)) continue;
    const std::uint32_t n = static_cast<std::uint32_t>(value) & 0xFFFFU;
    if (n > highest) highest = n;
  }
  lastSearch_ = platform::kNoSearchToken;
  if (search != platform::kNoSearch) {
    lastSearch_ = host.FinishedSearch(search);
    host.FindClose(search);
  }
  return highest;
}

}  // namespace tarnwell
