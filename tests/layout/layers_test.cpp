// SPDX-License-Identifier: GPL-2.0-or-later
// The folders of src/ form layers, and every include runs downward: a file may include
// its own folder and the folders below it, never a folder above it or one beside it.
// The companion programs in tools/ sit on top beside the driver: they may include every
// layer below it, never the driver.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testlib/source_tree.h"

namespace {

// The one statement of the order, top first. Folders on one rank are peers that do not
// include each other.
const std::map<std::string, int>& Ranks() {
  static const std::map<std::string, int> ranks = {
      {"driver", 6},    {"tools", 6},          // start-up and the pass over the log; the companions
      {"coverpage", 5}, {"mailerhistory", 5},  // the writers
      {"run", 4},                              // settings, the configuration file, reporting
      {"msgarea", 3},   {"activitylog", 3},   {"receivelog", 3}, {"support", 2}, {"platform", 1},
  };
  return ranks;
}

// The folder a quoted include names ("msgarea/netaddress.h" -> "msgarea"), or "".
std::string IncludedFolder(const std::string& line) {
  std::size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string::npos || line[hash] != '#') return "";
  std::size_t word = line.find_first_not_of(" \t", hash + 1);
  if (word == std::string::npos || line.compare(word, 7, "include") != 0) return "";
  std::size_t open = line.find('"', word);
  if (open == std::string::npos) return "";
  std::size_t slash = line.find('/', open);
  std::size_t close = line.find('"', open + 1);
  if (slash == std::string::npos || close == std::string::npos || slash > close) return "";
  return line.substr(open + 1, slash - open - 1);
}

// "file:line: includes folder" for each include of source (a file of folder) that does
// not run downward.
std::vector<std::string> UpwardIncludes(const std::string& name, const std::string& folder,
                                        const std::string& source) {
  std::vector<std::string> found;
  const auto own = Ranks().find(folder);
  std::istringstream lines(source);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string target = IncludedFolder(line);
    if (target.empty() || target == folder) continue;
    const auto other = Ranks().find(target);
    const bool unknown = own == Ranks().end() || other == Ranks().end();
    if (unknown || other->second >= own->second) {
      found.push_back(name + ":" + std::to_string(number) + ": includes " + target);
    }
  }
  return found;
}

TEST(Layers, CatchesIncludesThatRunUpOrSideways) {
  struct Case {
    const char* Folder;
    const char* Line;
    bool Breach;
  };
  const Case cases[] = {
      {"coverpage", "#include \"driver/faxlog.h\"", true},
      {"mailerhistory", "#include \"coverpage/coverpage.h\"", true},
      {"support", "#  include \"run/settings.h\"", true},
      {"msgarea", "#include \"activitylog/activitylog.h\"", true},
      {"run", "#include \"nowhere/x.h\"", true},
      {"driver", "#include \"coverpage/coverpage.h\"", false},
      {"coverpage", "#include \"receivelog/faxlogentry.h\"", false},
      {"receivelog", "#include \"msgarea/msgarea.h\"", true},
      {"coverpage", "#include \"coverpage/template.h\"", false},
      {"support", "#include \"platform/platform.h\"", false},
      {"support", "#include <string>", false},
      {"support", "// #include \"driver/x.h\" is mentioned, not included", false},
      {"tools", "#include \"driver/faxlog.h\"", true},
      {"tools", "#include \"run/config.h\"", false},
      {"tools", "#include \"faxtiff.h\"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!UpwardIncludes("t", c.Folder, c.Line).empty(), c.Breach)
        << c.Folder << ": " << c.Line;
  }
}

TEST(Layers, EveryIncludeOfTheProductRunsDownward) {
  std::vector<std::string> breaches;
  int files = 0;
  for (const tarnwell::testing::SourceFile& file : tarnwell::testing::ProductSources()) {
    ++files;
    for (std::string& b :
         UpwardIncludes(file.Relative.string(), file.Relative.begin()->string(), file.Text)) {
      breaches.push_back(b);
    }
  }
  EXPECT_GT(files, 10);
  EXPECT_EQ(breaches, std::vector<std::string>{});
}

TEST(Layers, TheCompanionProgramsIncludeNothingOfTheDriver) {
  std::vector<std::string> breaches;
  int files = 0;
  for (const tarnwell::testing::SourceFile& file : tarnwell::testing::ToolSources()) {
    ++files;
    for (std::string& b : UpwardIncludes("tools/" + file.Relative.string(), "tools", file.Text)) {
      breaches.push_back(b);
    }
  }
  EXPECT_GT(files, 5);
  EXPECT_EQ(breaches, std::vector<std::string>{});
}

}  // namespace
