// SPDX-License-Identifier: GPL-2.0-or-later
// Test doubles for the platform seam and helpers for scratch directories and running
// the built binary.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux_platform.h"
#include "platform/platform.h"

namespace tarnwell::testing {

// Thrown by TestPlatform::ExitProcess so a test can drive a whole run in-process.
struct ProcessExit {
  int Code;
};

// The operations a fault can be aimed at.
enum class Op {
  Open,
  Create,
  CreateNew,
  Close,
  Seek,
  Read,
  Write,
  FileSize,
  Truncate,
  Lock,
  Unlock,
  WaitForSoleUse,
  Sync,
  SyncDirectory,
  Delete,
  Rename,
  Replace,
  SameFile,
  GetAttributes,
  FindFirst,
  FindNext,
  ConsoleWrite,
  MayCreateIn,
  MayRemove,
};

// The real Linux platform with: console captured (and still not written), the clock
// optionally fixed, sleeps counted instead of slept, environment overrides, the exit
// turned into a ProcessExit exception, and faults injected at the Nth call of an
// operation. Installs itself for its lifetime.
class TestPlatform : public platform::PassThroughPlatform {
 public:
  TestPlatform();
  ~TestPlatform() override;
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  // Console lines as written (code page 437), and the same with colour changes shown
  // as "<c12>" entries in Events.
  std::vector<std::string> ConsoleLines;
  std::vector<std::string> Events;
  std::vector<std::string> ErrorLines;

  std::optional<platform::LocalDateTime> FixedNow;  // unset: the real clock
  std::optional<std::uint32_t> FixedTicks;
  std::uint32_t SleptMilliseconds = 0;
  bool RealSleep = false;
  bool Break = false;
  std::map<std::string, std::optional<std::string>> Env;  // nullopt = unset
  std::string FakeProgramPath;                            // empty: the real one

  // Makes the nth call (1-based, counted from now) of op fail with code; with
  // persistent, every later call fails too.
  void FailAt(Op op, int nth, std::uint16_t code, bool persistent = false);
  // Calls made of op since construction.
  int Calls(Op op) const;
  // Optional hook run before every file operation (after counting); return non-zero
  // to make the call fail with that code.
  std::function<std::uint16_t(Op)> BeforeCall;
  // The path the call in hand names (the first, for a rename), or the one its file was
  // opened by; empty for a file opened elsewhere.
  std::string CallPath;
  // The path file was opened by, while it is open.
  std::string PathOf(platform::FileHandle file) const;

  platform::Status ConsoleWriteLine(std::string_view t) override;
  platform::Status ConsoleSetAttribute(std::uint8_t a) override;
  bool BreakPending() override { return Break; }
  void ErrorWriteLine(std::string_view t) override { ErrorLines.emplace_back(t); }
  void ExitProcess(int code) override { throw ProcessExit{code}; }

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
  platform::Status FileSize(platform::FileHandle f, std::int64_t& s) override;
  platform::Status Truncate(platform::FileHandle f, std::int64_t s) override;
  platform::Status Lock(platform::FileHandle f, std::uint32_t o, std::uint32_t l) override;
  platform::Status Unlock(platform::FileHandle f, std::uint32_t o, std::uint32_t l) override;
  platform::Status WaitForSoleUse(platform::FileHandle f) override;
  platform::Status Sync(platform::FileHandle f) override;
  platform::Status SyncDirectory(std::string_view p) override;
  platform::Status Delete(std::string_view p) override;
  platform::Status Rename(std::string_view a, std::string_view b, platform::OtherCases o,
                          platform::SearchToken t) override;
  platform::Status Replace(std::string_view a, std::string_view b) override;
  platform::Status SameFile(platform::FileHandle f, std::string_view p, bool& same) override;
  platform::Status GetAttributes(std::string_view p, std::uint8_t& a) override;
  platform::Status MayCreateIn(std::string_view d) override;
  platform::Status MayRemove(std::string_view p) override;
  platform::Status FindFirst(std::string_view p, std::uint8_t m, platform::SearchHandle& s,
                             platform::FoundEntry& e) override;
  platform::Status FindNext(platform::SearchHandle s, platform::FoundEntry& e) override;

  platform::LocalDateTime Now() override;
  std::uint32_t TickCount() override;
  void SleepMilliseconds(std::uint32_t ms) override;
  bool GetEnvironment(std::string_view n, std::string& v) override;
  std::string ProgramPath() override;

 private:
  struct Fault {
    int remaining;  // calls to let through before failing
    std::uint16_t code;
    bool persistent;
  };
  // Counts the call and returns the injected code, or 0 to let it through.
  platform::Status Intercept(Op op);

  // Notes the path of a file opened with result code.
  platform::Status Opened(platform::Status code, std::string_view path, platform::FileHandle file);

  std::map<platform::FileHandle, std::string> paths_;
  std::map<Op, int> calls_;
  std::map<Op, Fault> faults_;
  platform::Platform* previous_;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
 public:
  ScratchDir();
  // Under base instead (for instance /dev/shm, where flushing to disk costs nothing).
  explicit ScratchDir(const std::string& base);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path of a name inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// Sorted names in a directory. The netmail folder's file of MSGID serials reserved
// (.tarnwell-msgid) is left out: it is the program's state, kept from run to run, not
// one of its outputs; tests/sysop/msgid_test looks at it.
std::vector<std::string> ListDir(const std::string& path);

struct RunResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};

struct RunOptions {
  std::string WorkingDir;
  std::vector<std::pair<std::string, std::string>>
      Env;               // added to a minimal environment, replacing
  std::string FakeTime;  // e.g. "1995-03-07 09:05:03"
  std::string Stdin;
  std::string Binary;              // empty: the built tarnwell
  long FileSizeLimit = -1;         // RLIMIT_FSIZE in bytes for the child (SIGXFSZ ignored)
  int KillAfterMilliseconds = -1;  // signal the child after this long
  int KillSignal = 9;              // the signal sent then (SIGKILL)
};

// Runs the program with arguments (argument 0 excluded) and collects its output. The
// environment is PATH, TZ=UTC, the sanitizer options, and the options' additions.
RunResult RunBinary(const std::vector<std::string>& args, const RunOptions& options);

// "■" as the program writes it to the console (UTF-8).
inline constexpr const char* kMarkUtf8 = "\xE2\x96\xA0";

}  // namespace tarnwell::testing
