// SPDX-License-Identifier: GPL-2.0-or-later
// The source files of the programs, for tests that check rules over the whole tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwell::testing {

struct SourceFile {
  std::filesystem::path Relative;  // below its top folder, e.g. msgarea/netaddress.h
  std::string Text;
};

// Every .cpp and .h file below the top folder (src or tools) of the source tree.
inline std::vector<SourceFile> SourcesBelow(const std::string& top) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(TARNWELL_SOURCE_DIR) / top;
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    fs::path relative = fs::relative(entry.path(), root);
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({std::move(relative), text.str()});
  }
  return files;
}

// Every .cpp and .h file below src/, main.cpp (the program itself, above every layer)
// left out.
inline std::vector<SourceFile> ProductSources() {
  std::vector<SourceFile> files = SourcesBelow("src");
  std::erase_if(files, [](const SourceFile& file) { return file.Relative == "main.cpp"; });
  return files;
}

// Every .cpp and .h file of the companion programs, below tools/.
inline std::vector<SourceFile> ToolSources() { return SourcesBelow("tools"); }

}  // namespace tarnwell::testing
