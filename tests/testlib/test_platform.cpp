// SPDX-License-Identifier: GPL-2.0-or-later
#include "testlib/test_platform.h"

#include "msgarea/msgidserial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tarnwell::testing {

TestPlatform::TestPlatform() : PassThroughPlatform(platform::LinuxHost()) {
  previous_ = platform::Install(this);
}

TestPlatform::~TestPlatform() { platform::Install(previous_); }

void TestPlatform::FailAt(Op op, int nth, std::uint16_t code, bool persistent) {
  faults_[op] = Fault{nth - 1, code, persistent};
}

int TestPlatform::Calls(Op op) const {
  auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

platform::Status TestPlatform::Intercept(Op op) {
  ++calls_[op];
  if (BeforeCall) {
    if (std::uint16_t code = BeforeCall(op)) {
      return code;  // a failure the host never saw, without a cause
    }
  }
  auto it = faults_.find(op);
  if (it == faults_.end()) return 0;
  Fault& fault = it->second;
  if (fault.remaining > 0) {
    --fault.remaining;
    return 0;
  }
  std::uint16_t code = fault.code;
  if (!fault.persistent) faults_.erase(it);
  // The host never saw this failure: it comes without a cause.
  return code;
}

platform::Status TestPlatform::ConsoleWriteLine(std::string_view t) {
  if (std::uint16_t code = Intercept(Op::ConsoleWrite)) return code;
  ConsoleLines.emplace_back(t);
  Events.emplace_back(t);
  return 0;
}

platform::Status TestPlatform::ConsoleSetAttribute(std::uint8_t a) {
  Events.push_back("<c" + std::to_string(a) + ">");
  return 0;
}

#define TARNWELL_FORWARD(op, call)                         \
  if (std::uint16_t code = Intercept(Op::op)) return code; \
  return Inner().call

// The path a call names, or that its file was opened by, for the hooks to look at.
#define TARNWELL_PATH(path) CallPath.assign(path)
#define TARNWELL_FILE(file) CallPath = PathOf(file)

std::string TestPlatform::PathOf(platform::FileHandle f) const {
  auto it = paths_.find(f);
  return it == paths_.end() ? std::string() : it->second;
}

platform::Status TestPlatform::Opened(platform::Status code, std::string_view p,
                                      platform::FileHandle f) {
  if (code.Ok()) paths_[f] = std::string(p);
  return code;
}

platform::Status TestPlatform::Open(std::string_view p, std::uint8_t m, platform::FileHandle& f) {
  f = platform::kNoFile;
  TARNWELL_PATH(p);
  if (std::uint16_t code = Intercept(Op::Open)) return code;
  platform::Status code = Inner().Open(p, m, f);
  return Opened(code, p, f);
}
platform::Status TestPlatform::Create(std::string_view p, platform::FileHandle& f) {
  f = platform::kNoFile;
  TARNWELL_PATH(p);
  if (std::uint16_t code = Intercept(Op::Create)) return code;
  platform::Status code = Inner().Create(p, f);
  return Opened(code, p, f);
}
platform::Status TestPlatform::CreateNew(std::string_view p, platform::FileHandle& f,
                                         platform::OtherCases o) {
  f = platform::kNoFile;
  TARNWELL_PATH(p);
  if (std::uint16_t code = Intercept(Op::CreateNew)) return code;
  platform::Status code = Inner().CreateNew(p, f, o);
  return Opened(code, p, f);
}
platform::Status TestPlatform::Close(platform::FileHandle f) {
  TARNWELL_FILE(f);
  paths_.erase(f);
  // A failed close still releases the descriptor, as on Linux.
  if (std::uint16_t code = Intercept(Op::Close)) {
    static_cast<void>(Inner().Close(f));
    return code;
  }
  return Inner().Close(f);
}
platform::Status TestPlatform::Seek(platform::FileHandle f, std::int64_t pos) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Seek, Seek(f, pos));
}
platform::Status TestPlatform::Read(platform::FileHandle f, void* b, std::uint32_t n,
                                    std::uint32_t& got) {
  got = 0;
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Read, Read(f, b, n, got));
}
platform::Status TestPlatform::Write(platform::FileHandle f, const void* b, std::uint32_t n,
                                     std::uint32_t& w) {
  w = 0;
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Write, Write(f, b, n, w));
}
platform::Status TestPlatform::FileSize(platform::FileHandle f, std::int64_t& s) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(FileSize, FileSize(f, s));
}
platform::Status TestPlatform::Truncate(platform::FileHandle f, std::int64_t s) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Truncate, Truncate(f, s));
}
platform::Status TestPlatform::Lock(platform::FileHandle f, std::uint32_t o, std::uint32_t l) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Lock, Lock(f, o, l));
}
platform::Status TestPlatform::Unlock(platform::FileHandle f, std::uint32_t o, std::uint32_t l) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Unlock, Unlock(f, o, l));
}
platform::Status TestPlatform::WaitForSoleUse(platform::FileHandle f) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(WaitForSoleUse, WaitForSoleUse(f));
}
platform::Status TestPlatform::Sync(platform::FileHandle f) {
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(Sync, Sync(f));
}
platform::Status TestPlatform::SyncDirectory(std::string_view p) {
  TARNWELL_PATH(p);
  TARNWELL_FORWARD(SyncDirectory, SyncDirectory(p));
}
platform::Status TestPlatform::Delete(std::string_view p) {
  TARNWELL_PATH(p);
  TARNWELL_FORWARD(Delete, Delete(p));
}
platform::Status TestPlatform::Rename(std::string_view a, std::string_view b,
                                      platform::OtherCases o, platform::SearchToken t) {
  TARNWELL_PATH(a);
  TARNWELL_FORWARD(Rename, Rename(a, b, o, t));
}
platform::Status TestPlatform::Replace(std::string_view a, std::string_view b) {
  TARNWELL_PATH(a);
  TARNWELL_FORWARD(Replace, Replace(a, b));
}
platform::Status TestPlatform::SameFile(platform::FileHandle f, std::string_view p, bool& same) {
  same = false;
  TARNWELL_FILE(f);
  TARNWELL_FORWARD(SameFile, SameFile(f, p, same));
}
platform::Status TestPlatform::GetAttributes(std::string_view p, std::uint8_t& a) {
  TARNWELL_PATH(p);
  TARNWELL_FORWARD(GetAttributes, GetAttributes(p, a));
}
platform::Status TestPlatform::MayCreateIn(std::string_view d) {
  TARNWELL_PATH(d);
  TARNWELL_FORWARD(MayCreateIn, MayCreateIn(d));
}
platform::Status TestPlatform::MayRemove(std::string_view p) {
  TARNWELL_PATH(p);
  TARNWELL_FORWARD(MayRemove, MayRemove(p));
}
platform::Status TestPlatform::FindFirst(std::string_view p, std::uint8_t m,
                                         platform::SearchHandle& s, platform::FoundEntry& e) {
  s = platform::kNoSearch;
  TARNWELL_PATH(p);
  TARNWELL_FORWARD(FindFirst, FindFirst(p, m, s, e));
}
platform::Status TestPlatform::FindNext(platform::SearchHandle s, platform::FoundEntry& e) {
  TARNWELL_FORWARD(FindNext, FindNext(s, e));
}

#undef TARNWELL_FORWARD
#undef TARNWELL_PATH
#undef TARNWELL_FILE

platform::LocalDateTime TestPlatform::Now() { return FixedNow ? *FixedNow : Inner().Now(); }

std::uint32_t TestPlatform::TickCount() { return FixedTicks ? *FixedTicks : Inner().TickCount(); }

void TestPlatform::SleepMilliseconds(std::uint32_t ms) {
  SleptMilliseconds += ms;
  if (RealSleep) Inner().SleepMilliseconds(ms);
}

bool TestPlatform::GetEnvironment(std::string_view n, std::string& v) {
  auto it = Env.find(std::string(n));
  if (it == Env.end()) return Inner().GetEnvironment(n, v);
  if (!it->second) return false;
  v = *it->second;
  return true;
}

std::string TestPlatform::ProgramPath() {
  return FakeProgramPath.empty() ? Inner().ProgramPath() : FakeProgramPath;
}

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path().string()) {}

ScratchDir::ScratchDir(const std::string& baseDir) {
  std::string base = baseDir + "/tarnwell-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
    if (entry.path().filename() == kMsgIdSerialFile) continue;
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

long long MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void DrainPipes(int outFd, int errFd, const std::string& input, int inFd, RunResult& result,
                pid_t child, int killAfterMs, int killSignal) {
  std::size_t inputDone = 0;
  long long deadline = killAfterMs >= 0 ? MonotonicMs() + killAfterMs : -1;
  if (input.empty() && inFd >= 0) {
    ::close(inFd);
    inFd = -1;
  }
  char buf[65536];
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    int timeout = -1;
    if (deadline >= 0) {
      long long left = deadline - MonotonicMs();
      if (left <= 0) {
        ::kill(child, killSignal);
        deadline = -1;
        continue;
      }
      timeout = static_cast<int>(left);
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = ::write(inFd, input.data() + inputDone, input.size() - inputDone);
        if (w > 0) inputDone += static_cast<std::size_t>(w);
        if (w <= 0 || inputDone == input.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      if (r <= 0) {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      } else {
        (fds[i].fd == outFd ? result.Stdout : result.Stderr)
            .append(buf, static_cast<std::size_t>(r));
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
}

}  // namespace

RunResult RunBinary(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv;
  std::string fakeTime = options.FakeTime;
  if (!fakeTime.empty()) {
    argv.push_back(FAKETIME_PROGRAM);
    argv.push_back("-f");
    argv.push_back(fakeTime);
  }
  argv.push_back(options.Binary.empty() ? std::string(TARNWELL_BINARY) : options.Binary);
  argv.insert(argv.end(), args.begin(), args.end());

  std::vector<std::string> env = {"TZ=UTC", "LC_ALL=C"};
  for (const char* name : {"PATH", "UBSAN_OPTIONS", "LSAN_OPTIONS", "HOME"}) {
    if (const char* v = ::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  std::string asan;
  if (const char* v = ::getenv("ASAN_OPTIONS")) asan = v;
  if (!fakeTime.empty()) {
    // libfaketime is preloaded ahead of the sanitizer runtime in sanitized builds.
    asan = asan.empty() ? "verify_asan_link_order=0" : asan + ":verify_asan_link_order=0";
  }
  if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
  for (const auto& [name, value] : options.Env) {
    // An addition takes the place of an inherited variable of its name.
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    env.push_back(name + "=" + value);
  }

  int outPipe[2], errPipe[2], inPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
      ::pipe2(inPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    if (!options.WorkingDir.empty() && ::chdir(options.WorkingDir.c_str()) != 0) ::_exit(126);
    if (options.FileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.FileSizeLimit),
                   static_cast<rlim_t>(options.FileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(inPipe[0]);
  RunResult result;
  DrainPipes(outPipe[0], errPipe[0], options.Stdin, inPipe[1], result, pid,
             options.KillAfterMilliseconds, options.KillSignal);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace tarnwell::testing
