// SPDX-License-Identifier: GPL-2.0-or-later
// Product code outside src/platform, and the companion programs under tools/, reach
// the operating system only through the platform seam: no system headers, no C library
// file, console, clock or environment calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testlib/source_tree.h"

namespace {

// Headers that reach the operating system or the C library's files, console and clock.
bool ForbiddenHeader(const std::string& name) {
  static const std::set<std::string> headers = {
      "cstdio",   "stdio.h", "fstream", "iostream", "filesystem", "fcntl.h", "unistd.h",
      "dirent.h", "ctime",   "time.h",  "chrono",   "thread",     "csignal", "signal.h"};
  return headers.count(name) != 0 || name.rfind("sys/", 0) == 0;
}

// Functions of the C library that product code must not call; "cout" and the other
// standard streams count wherever they are named.
bool ForbiddenCall(const std::string& name) {
  static const std::set<std::string> calls = {
      "fopen",    "open", "getenv", "secure_getenv", "printf",    "fprintf",    "vprintf",
      "vfprintf", "puts", "fputs",  "time",          "localtime", "localtime_r"};
  return calls.count(name) != 0;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// What a line of code (comments and literals already blanked) breaks, if anything.
std::vector<std::string> LineBreaches(const std::string& line) {
  std::vector<std::string> found;
  std::size_t hash = line.find_first_not_of(" \t");
  if (hash != std::string::npos && line[hash] == '#') {
    std::size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word != std::string::npos && line.compare(word, 7, "include") == 0) {
      std::size_t open = line.find('<', word);
      std::size_t close = line.find('>', word);
      if (open != std::string::npos && close != std::string::npos && open < close) {
        std::string header = line.substr(open + 1, close - open - 1);
        if (ForbiddenHeader(header)) found.push_back("#include <" + header + ">");
      }
      return found;
    }
  }
  for (std::size_t i = 0; i < line.size();) {
    if (!IsWordChar(line[i]) || (i > 0 && IsWordChar(line[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && IsWordChar(line[end])) ++end;
    const std::string word = line.substr(i, end - i);
    if (word == "cout" || word == "cerr" || word == "clog") {
      found.push_back("std::" + word);
    } else if (ForbiddenCall(word)) {
      std::size_t after = line.find_first_not_of(" \t", end);
      std::size_t before = i == 0 ? std::string::npos : line.find_last_not_of(" \t", i - 1);
      // A member of some object (x.open(), p->time()) is not the C library's function.
      bool member = before != std::string::npos && (line[before] == '.' || line[before] == '>');
      if (after != std::string::npos && line[after] == '(' && !member) {
        found.push_back(word + "()");
      }
    }
    i = end;
  }
  return found;
}

// The code with comments, string and character literals blanked out; include lines are
// kept whole, since their header name is what matters there.
std::string CodeOnly(const std::string& source) {
  std::string out = source;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  bool includeLine = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = source[i];
    char next = i + 1 < source.size() ? source[i + 1] : '\0';
    if (c == '\n') {
      includeLine = false;
      if (state == kLine) state = kCode;
      continue;
    }
    switch (state) {
      case kCode:
        if (c == '#') {
          std::size_t j = source.find_first_not_of(" \t", i + 1);
          includeLine = j != std::string::npos && source.compare(j, 7, "include") == 0;
        }
        if (c == '/' && next == '/') {
          state = kLine;
          out[i] = ' ';
        } else if (c == '/' && next == '*') {
          state = kBlock;
          out[i] = ' ';
        } else if (c == '"' && !includeLine) {
          state = kString;
        } else if (c == '\'' &&
                   !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])))) {
          state = kChar;  // a quote after a digit separates digits (1'000)
        }
        break;
      case kLine: out[i] = ' '; break;
      case kBlock:
        out[i] = ' ';
        if (c == '*' && next == '/') {
          out[i + 1] = ' ';
          ++i;
          state = kCode;
        }
        break;
      case kString:
      case kChar:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size() && source[i + 1] != '\n') out[++i] = ' ';
        } else if (c == (state == kString ? '"' : '\'')) {
          state = kCode;
        } else {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

// "file:line: what" for every breach in source.
std::vector<std::string> Breaches(const std::string& name, const std::string& source) {
  std::vector<std::string> found;
  std::istringstream lines(CodeOnly(source));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    for (const std::string& what : LineBreaches(line)) {
      found.push_back(name + ":" + std::to_string(number) + ": " + what);
    }
  }
  return found;
}

TEST(PlatformSeam, CatchesCallsAndSparesLookAlikes) {
  const char* const breaches[] = {
      "#include <cstdio>",
      "#  include <sys/stat.h>",
      "#include <chrono>",
      "int fd = ::open(path, O_RDONLY);",
      "int fd = open(path, 0);",
      "FILE* f = std::fopen(\"x\", \"r\");",
      "const char* v = std::getenv(\"TASK\");",
      "std::printf(\"%d\", 1);",
      "fprintf(stderr, \"x\");",
      "puts(\"x\");",
      "std::cout << x;",
      "auto now = time(nullptr);",
      "auto now = std::time(nullptr);",
      "localtime_r(&t, &tm);",
  };
  for (const char* line : breaches) EXPECT_FALSE(Breaches("t", line).empty()) << line;

  const char* const clean[] = {
      "#include <cstdint>",
      "#include \"support/sharedfile.h\"",
      "if (!OpenArea(id)) return;",
      "if (file.IsOpen) SharedClose(file);",
      "ok = reader.is_open();",
      "SharedOpen(file, name);",
      "entry.FaxTime = Columns(line, 7, 11);",
      "DateTime(now);",
      "// the file is open(ed) here; time() is read by the platform",
      "Report(\"printf(x) open(y) getenv(z)\");",
      "char c = '\"'; bool b = Reopen(x);",
      "constexpr int kBig = 1'000'000; int x = open_count(1);",
  };
  for (const char* line : clean) {
    EXPECT_EQ(Breaches("t", line), std::vector<std::string>{}) << line;
  }
}

TEST(PlatformSeam, ProductCodeUsesOnlyThePlatform) {
  std::vector<std::string> breaches;
  int files = 0;
  for (const tarnwell::testing::SourceFile& file : tarnwell::testing::ProductSources()) {
    if (*file.Relative.begin() == "platform") continue;
    ++files;
    for (std::string& b : Breaches(file.Relative.string(), file.Text)) breaches.push_back(b);
  }
  EXPECT_GT(files, 10);
  EXPECT_EQ(breaches, std::vector<std::string>{});
}

// What a companion program may use beside the platform, in the files below a folder of
// tools/ ("" for all of them). They write their output and messages to the standard
// streams, as command-line programs do: the console of code page 437 lines and colours
// is the program tarnwell's. tarnwell-dump shows files as they are on the disk, reading
// them itself and never writing. (tarnwell-faxin's libtiff reads a TIFF from memory,
// never from a file.)
struct ToolAllowance {
  const char* folder;
  const char* what;
};
constexpr ToolAllowance kToolAllowances[] = {
    {"", "#include <iostream>"}, {"", "#include <cstdio>"},      {"", "std::cout"},
    {"", "std::cerr"},           {"dump", "#include <fstream>"}, {"dump", "#include <filesystem>"},
};

bool AllowedInTool(const std::filesystem::path& relative, const std::string& breach) {
  const std::string what = breach.substr(breach.find(": ") + 2);
  return std::any_of(
      std::begin(kToolAllowances), std::end(kToolAllowances), [&](const ToolAllowance& a) {
        return what == a.what && (*a.folder == '\0' || *relative.begin() == a.folder);
      });
}

TEST(PlatformSeam, CompanionProgramsUseOnlyThePlatform) {
  std::vector<std::string> breaches;
  int files = 0;
  for (const tarnwell::testing::SourceFile& file : tarnwell::testing::ToolSources()) {
    ++files;
    for (std::string& b : Breaches(file.Relative.string(), file.Text)) {
      if (!AllowedInTool(file.Relative, b)) breaches.push_back("tools/" + b);
    }
  }
  EXPECT_GT(files, 5);
  EXPECT_EQ(breaches, std::vector<std::string>{});
  // What is allowed is allowed only where it is named.
  EXPECT_TRUE(AllowedInTool("dump/main.cpp", "x:1: #include <fstream>"));
  EXPECT_FALSE(AllowedInTool("faxin/faxin.cpp", "x:1: #include <fstream>"));
  EXPECT_FALSE(AllowedInTool("faxin/faxin.cpp", "x:1: getenv()"));
}

}  // namespace
