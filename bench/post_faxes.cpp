// SPDX-License-Identifier: GPL-2.0-or-later
// Posting benchmark: the built program beside the floor program (the least work posting
// can take with this file layout and these durability rules), on identical set-ups of
// 300 finished faxes with the mailer history, into netmail folders already holding 100
// and 10,000 messages. Runs alternate between the two programs; the figures are the
// medians of the whole-process wall time per fax, the set-up's copying left out.
//
//   bench_post_faxes [runs] [path/to/tarnwell] [path/to/floor] [scratch-base-dir]
//
// The peak memory must not grow with the number of faxes or messages: the program
// holds one fax log line, one message window and one directory entry at a time. A last
// run of 1,000 faxes checks that beside the others.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFaxes = 300;
constexpr int kMemoryFaxes = 1000;
constexpr std::uintmax_t kHeaderBytes = 190;

struct Result {
  double MsPerFax;
  double CpuMsPerFax;  // user and system time together
  long PeakKilobytes;
};

std::string FaxLine(int i) {
  char name[32], line[160];
  std::snprintf(name, sizeof name, "FAX%05d.FAX", i);
  std::snprintf(line, sizeof line, "%-5s %-5s %-5s %7d %5d%c%-12s %-20s %3d  %s", "05-17", "13:45",
                "01:02", 48213, 9600, '*', name, "+1 555 0100", 3, "FINISHED");
  return line;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The set-up both programs start from: the folder's messages, the mailer's files as a
// mailer leaves them, the fax log and the configuration.
fs::path MakeSetUp(const fs::path& base, int faxes, int existing) {
  fs::path dir =
      base / ("tarnwell-setup-" + std::to_string(faxes) + "-" + std::to_string(existing));
  fs::remove_all(dir);
  fs::create_directories(dir / "netmail");
  fs::create_directories(dir / "fd");
  std::string dummy(300, 'x');
  for (int n = 2; n < existing + 2; ++n)
    Write(dir / "netmail" / (std::to_string(n) + ".msg"), dummy);
  Write(dir / "fd" / "LASTCALL.FD", std::string(224, '\0'));
  Write(dir / "fd" / "INBOUND.HIS", std::string(102, '\0'));
  std::string log = "header one\r\nheader two\r\n";
  for (int i = 1; i <= faxes; ++i) log += FaxLine(i) + "\r\n";
  Write(dir / "fax.log", log);
  Write(dir / "TARNWELL.CFG",
        "NETMAIL_PATH netmail\r\nFAXIN_LOG fax.log\r\nFD_PATH fd\r\nFAX_INBOUND /var/spool/fax\r\n"
        "SYSOP_NAME Sysop\r\nADDRESS 2:250/100\r\nLOG_FILE tarnwell.log\r\n");
  return dir;
}

fs::path FreshCopy(const fs::path& setUp) {
  fs::path dir = setUp.string() + "-run";
  fs::remove_all(dir);
  fs::copy(setUp, dir, fs::copy_options::recursive);
  // Let the copy's writes reach the disk first, so they do not land in the timed run.
  ::sync();
  return dir;
}

// Runs argv in dir with the console thrown away; the wall time and peak memory.
Result Time(const std::vector<std::string>& argv, const fs::path& dir, int faxes) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);  // or the child's copy of the buffer reaches the console too
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    static_cast<void>(devnull);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed in %s (status %d)\n", args[0], dir.c_str(), status);
    std::exit(1);
  }
  if (fs::exists(dir / "fax.log")) {
    std::fprintf(stderr, "%s kept the fax log in %s\n", args[0], dir.c_str());
    std::exit(1);
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {seconds * 1000.0 / faxes, cpu * 1000.0 / faxes, usage.ru_maxrss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string tarnwell = argc > 2 ? argv[2] : TARNWELL_BINARY;
  const std::string floor = argc > 3 ? argv[3] : FLOOR_BINARY;
  const fs::path base = fs::absolute(argc > 4 ? fs::path(argv[4]) : fs::temp_directory_path());

  std::printf("%d faxes with the mailer history, median of %d alternating runs\n", kFaxes, runs);
  std::printf("%10s %16s %16s %8s %14s %14s\n", "messages", "TARNWELL ms/fax", "floor ms/fax",
              "ratio", "TARNWELL KiB", "floor KiB");
  long smallest = 0, largest = 0;
  auto notePeak = [&](long kib) {
    smallest = smallest == 0 ? kib : std::min(smallest, kib);
    largest = std::max(largest, kib);
  };
  for (int existing : {100, 10000}) {
    const fs::path setUp = MakeSetUp(base, kFaxes, existing);
    std::vector<double> ours, theirs, ourCpu, theirCpu;
    long ourPeak = 0, theirPeak = 0;
    std::string bodyBytes;
    // TARNWELL first in even runs, the floor first in odd ones. The first run measures
    // the body the floor is to write before the floor's first turn.
    for (int run = 0; run < runs; ++run) {
      for (int turn = 0; turn < 2; ++turn) {
        const fs::path dir = FreshCopy(setUp);
        if ((turn + run) % 2 == 0) {
          Result r = Time({tarnwell}, dir, kFaxes);
          ours.push_back(r.MsPerFax);
          ourCpu.push_back(r.CpuMsPerFax);
          ourPeak = std::max(ourPeak, r.PeakKilobytes);
          notePeak(r.PeakKilobytes);
          // The floor writes as many body bytes as a posted cover page holds.
          fs::path first = dir / "netmail" / (std::to_string(existing + 2) + ".msg");
          bodyBytes = std::to_string(fs::file_size(first) - kHeaderBytes);
        } else {
          Result r = Time({floor, dir.string(), std::to_string(kFaxes), bodyBytes}, dir, kFaxes);
          theirs.push_back(r.MsPerFax);
          theirCpu.push_back(r.CpuMsPerFax);
          theirPeak = std::max(theirPeak, r.PeakKilobytes);
        }
        fs::remove_all(dir);
      }
    }
    fs::remove_all(setUp);
    const double a = Median(ours), b = Median(theirs);
    std::printf("%10d %16.3f %16.3f %7.2fx %14ld %14ld\n", existing, a, b, a / b, ourPeak,
                theirPeak);
    std::printf("%10s  each run, TARNWELL:", "");
    for (double v : ours) std::printf(" %.3f", v);
    std::printf("  floor:");
    for (double v : theirs) std::printf(" %.3f", v);
    std::printf("\n");
    // The processor time, user and system, beside the wall time: it leaves out the
    // waits for the disk, which vary most from run to run.
    const double c = Median(ourCpu), d = Median(theirCpu);
    std::printf("%10s  processor time: TARNWELL %.3f, floor %.3f ms/fax, ratio %.2fx\n", "", c, d,
                c / d);
  }

  const fs::path setUp = MakeSetUp(base, kMemoryFaxes, 10000);
  const fs::path dir = FreshCopy(setUp);
  Result big = Time({tarnwell}, dir, kMemoryFaxes);
  notePeak(big.PeakKilobytes);
  fs::remove_all(dir);
  fs::remove_all(setUp);
  std::printf("%d faxes into 10,000 messages: %.3f ms/fax, %ld KiB\n", kMemoryFaxes, big.MsPerFax,
              big.PeakKilobytes);
  // Allow for page-granular noise, not for growth with the input.
  bool flat = largest <= smallest + smallest / 10 + 256;
  std::printf("peak memory %s with the number of faxes and messages (%ld KiB to %ld KiB)\n",
              flat ? "does not grow" : "GROWS", smallest, largest);
  return flat ? 0 : 1;
}
