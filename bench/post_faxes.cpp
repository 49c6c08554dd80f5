// Posting benchmark: runs the built program on fax logs of 100 and 1,000 finished faxes
// (with the mailer history) into netmail folders already holding 1,000 and 10,000
// messages, and reports the wall time per fax and the program's peak memory.
//
//   bench_post_faxes [path/to/tarnwell] [scratch-base-dir]
//
// The peak memory must not grow with the number of faxes or messages: the program
// holds one fax log line, one message window and one directory entry at a time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  double SecondsPerFax;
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

Result RunOnce(const std::string& binary, const fs::path& base, int faxes, int existing) {
  fs::path dir = base / ("bench-" + std::to_string(faxes) + "-" + std::to_string(existing));
  fs::remove_all(dir);
  fs::create_directories(dir / "netmail");
  fs::create_directories(dir / "fd");
  std::string dummy(300, 'x');
  for (int n = 2; n < existing + 2; ++n) Write(dir / "netmail" / (std::to_string(n) + ".msg"), dummy);
  std::string log = "header one\r\nheader two\r\n";
  for (int i = 1; i <= faxes; ++i) log += FaxLine(i) + "\r\n";
  Write(dir / "fax.log", log);
  Write(dir / "TARNWELL.CFG",
        "NETMAIL_PATH netmail\r\nFAXIN_LOG fax.log\r\nFD_PATH fd\r\nFAX_INBOUND /var/spool/fax\r\n"
        "SYSOP_NAME Sysop\r\nADDRESS 2:250/100\r\nLOG_FILE tarnwell.log\r\n");

  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    static_cast<void>(devnull);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run failed in %s (status %d)\n", dir.c_str(), status);
    std::exit(1);
  }
  fs::remove_all(dir);
  return {seconds / faxes, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = argc > 1 ? argv[1] : TARNWELL_BINARY;
  fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  std::printf("%8s %10s %14s %12s\n", "faxes", "messages", "ms per fax", "peak KiB");
  long smallest = 0, largest = 0;
  for (int existing : {1000, 10000}) {
    for (int faxes : {100, 1000}) {
      Result r = RunOnce(binary, base, faxes, existing);
      std::printf("%8d %10d %14.3f %12ld\n", faxes, existing, r.SecondsPerFax * 1000.0, r.PeakKilobytes);
      if (smallest == 0) smallest = r.PeakKilobytes;
      largest = r.PeakKilobytes;
    }
  }
  // Allow for page-granular noise, not for growth with the input.
  bool flat = largest <= smallest + smallest / 10 + 256;
  std::printf("peak memory %s with the number of faxes and messages (%ld KiB to %ld KiB)\n",
              flat ? "does not grow" : "GROWS", smallest, largest);
  return flat ? 0 : 1;
}
