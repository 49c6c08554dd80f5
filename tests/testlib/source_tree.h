// The program's own source files, for tests that check rules over the whole tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwell::testing {

struct SourceFile {
  std::filesystem::path Relative;  // below src/, e.g. msgarea/netaddress.h
  std::string Text;
};

// Every .cpp and .h file below src/, main.cpp (the program itself, above every layer)
// left out.
inline std::vector<SourceFile> ProductSources() {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(TARNWELL_SOURCE_DIR) / "src";
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    fs::path relative = fs::relative(entry.path(), src);
    if (relative == "main.cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({std::move(relative), text.str()});
  }
  return files;
}

}  // namespace tarnwell::testing
