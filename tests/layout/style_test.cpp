// SPDX-License-Identifier: GPL-2.0-or-later
// The house habits of every file the project keeps: the C++ layout of .clang-format,
// the text rules of .editorconfig, and the licence line at the top of each source
// file. The files are those git keeps, so a build folder or a scratch file inside the
// tree is never judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& SourceDir() {
  static const fs::path dir = TARNWELL_SOURCE_DIR;
  return dir;
}

// What command printed on its standard output (its standard error joined to it), and
// whether it ended with status 0.
bool Capture(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), got);
  return ::pclose(pipe) == 0;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The files git keeps in the tree, relative to its top; empty when git cannot tell.
std::vector<std::string> KeptFiles() {
  std::string listing;
  if (!Capture("git -C " + Quoted(SourceDir().string()) + " ls-files", listing)) return {};
  std::vector<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && fs::is_regular_file(SourceDir() / line)) files.push_back(line);
  }
  return files;
}

std::string Read(const std::string& relative) {
  std::ifstream in(SourceDir() / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

bool IsCxx(const std::string& file) {
  return EndsWith(file, ".cpp") || EndsWith(file, ".h") || EndsWith(file, ".c");
}

// The files whose first lines carry the licence: the program's sources, the build, the
// scripts, the package's scripts and units, and the manual pages.
bool IsSource(const std::string& file) {
  if (IsCxx(file) || EndsWith(file, "CMakeLists.txt") || EndsWith(file, ".cmake")) return true;
  if (StartsWith(file, "scripts/") || file == ".ci/run" || EndsWith(file, ".1")) return true;
  if (StartsWith(file, "dist/hooks/") || StartsWith(file, "dist/systemd/")) return true;
  const std::string debianScripts[] = {".config", ".postinst", ".postrm", ".prerm", ".preinst"};
  if (file == "debian/rules") return true;
  for (const std::string& end : debianScripts) {
    if (StartsWith(file, "debian/") && EndsWith(file, end)) return true;
  }
  return false;
}

// Where .editorconfig lets a tab indent: the package's makefile and scripts, which
// Debian's own tools write with tabs, and the manual pages' tables.
bool TabsAllowed(const std::string& file) {
  if (EndsWith(file, ".1") || file == "debian/rules" || EndsWith(file, ".logrotate")) return true;
  return StartsWith(file, "debian/") && IsSource(file);
}

TEST(Style, EveryCxxFileIsAsClangFormatLaysItOut) {
  std::string version;
  if (!Capture("clang-format --version", version)) GTEST_SKIP() << "clang-format is not installed";
  // Each major version lays some constructs out differently: the tree follows one.
  if (version.find("version 14.") == std::string::npos) {
    GTEST_SKIP() << "clang-format 14 lays out the tree; this is " << version;
  }
  std::vector<std::string> files = KeptFiles();
  if (files.empty()) GTEST_SKIP() << "git cannot list the files of " << SourceDir();
  std::string command =
      "cd " + Quoted(SourceDir().string()) + " && clang-format --dry-run --Werror";
  int cxx = 0;
  for (const std::string& file : files) {
    if (!IsCxx(file)) continue;
    command += " " + Quoted(file);
    ++cxx;
  }
  EXPECT_GT(cxx, 100);
  std::string output;
  EXPECT_TRUE(Capture(command, output)) << "run clang-format -i on these:\n" << output;
}

TEST(Style, TextFilesFollowTheEditorConfig) {
  const std::vector<std::string> files = KeptFiles();
  if (files.empty()) GTEST_SKIP() << "git cannot list the files of " << SourceDir();
  std::vector<std::string> faults;
  int checked = 0;
  for (const std::string& file : files) {
    // The example set-up holds files as a DOS fax program writes them.
    if (StartsWith(file, "examples/")) continue;
    const std::string text = Read(file);
    if (text.find('\0') != std::string::npos) continue;  // not text
    ++checked;
    if (!text.empty() && text.back() != '\n') faults.push_back(file + ": no line feed at its end");
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      const std::string at = file + ":" + std::to_string(number) + ": ";
      if (line.find('\r') != std::string::npos) faults.push_back(at + "a carriage return");
      if (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        faults.push_back(at + "blanks at the end");
      if (line.find('\t') != std::string::npos && !TabsAllowed(file))
        faults.push_back(at + "a tab");
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST(Style, EverySourceFileNamesItsLicence) {
  const std::vector<std::string> files = KeptFiles();
  if (files.empty()) GTEST_SKIP() << "git cannot list the files of " << SourceDir();
  std::vector<std::string> missing;
  int sources = 0;
  for (const std::string& file : files) {
    if (!IsSource(file)) continue;
    ++sources;
    // The line stands among the first three (after a #! line or a man page's comment
    // marker, say).
    std::istringstream lines(Read(file));
    bool found = false;
    std::string line;
    for (int n = 0; n < 3 && std::getline(lines, line); ++n) {
      found = found || line.find("SPDX-License-Identifier: GPL-2.0-or-later") != std::string::npos;
    }
    if (!found) missing.push_back(file);
  }
  EXPECT_GT(sources, 150);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

// A file does one job: one that grows past this many lines holds more than one.
TEST(Style, NoFileOfTheProgramsPassesSixHundredLines) {
  constexpr int kMostLines = 600;
  const std::vector<std::string> files = KeptFiles();
  if (files.empty()) GTEST_SKIP() << "git cannot list the files of " << SourceDir();
  std::vector<std::string> tooLong;
  for (const std::string& file : files) {
    if (!IsCxx(file) || !(StartsWith(file, "src/") || StartsWith(file, "tools/"))) continue;
    const std::string text = Read(file);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    if (lines > kMostLines) tooLong.push_back(file + ": " + std::to_string(lines) + " lines");
  }
  EXPECT_EQ(tooLong, std::vector<std::string>{});
}

}  // namespace
