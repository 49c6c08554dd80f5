// SPDX-License-Identifier: GPL-2.0-or-later
// HighestNumber over netmail folders of 1,000, 10,000 and 100,000 messages, beside a
// bare opendir/readdir loop over the same folder: the cost of the platform search and
// the number parsing on top of reading the directory itself.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "msgarea/msgfolderarea.h"

namespace {

// One folder per size, filled once and removed at exit.
class Folders {
 public:
  ~Folders() {
    std::error_code ec;
    for (auto& [size, path] : folders_) std::filesystem::remove_all(path, ec);
  }

  const std::string& Get(int size) {
    auto it = folders_.find(size);
    if (it != folders_.end()) return it->second;
    std::string templ = std::filesystem::temp_directory_path().string() + "/tarnwell-bench-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    for (int i = 1; i <= size; ++i) {
      // Mostly lower case as this host writes them, some upper case as DOS tools do.
      std::string name = templ + "/" + std::to_string(i) + (i % 10 == 0 ? ".MSG" : ".msg");
      std::FILE* f = std::fopen(name.c_str(), "wb");
      if (f == nullptr) std::abort();
      std::fclose(f);
    }
    return folders_.emplace(size, templ).first->second;
  }

 private:
  std::map<int, std::string> folders_;
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

void BM_HighestNumber(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  tarnwell::MsgFolderArea area;
  area.SetPath(TheFolders().Get(size));
  // Numbers are 16 bits: past 65535 the highest stays 65535.
  const std::uint32_t expected = size < 65536 ? static_cast<std::uint32_t>(size) : 65535U;
  for (auto _ : state) {
    std::uint32_t highest = area.HighestNumber();
    if (highest != expected) state.SkipWithError("wrong highest");
    benchmark::DoNotOptimize(highest);
  }
  state.SetItemsProcessed(state.iterations() * size);
}

void BM_BareReaddir(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string& path = TheFolders().Get(size);
  for (auto _ : state) {
    DIR* dir = ::opendir(path.c_str());
    std::size_t entries = 0;
    while (dirent* e = ::readdir(dir)) {
      benchmark::DoNotOptimize(e->d_name[0]);
      ++entries;
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * size);
}

BENCHMARK(BM_HighestNumber)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReaddir)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
