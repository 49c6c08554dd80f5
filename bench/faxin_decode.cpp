// SPDX-License-Identifier: GPL-2.0-or-later
// The decoding that tarnwell-faxin does before it enters a fax, on the costliest faxes
// its bounds let pass and on honest ones: TIFF files read as a receiver hands them over,
// and raw pages combined as mgetty-fax hands them over. The files are made here with
// netpbm, mgetty-fax's pbm2g3 and libtiff's tools; two are what only an attacker
// writes: a TIFF file whose 50 pages all point at one page's data, and raw 2-D pages
// that decode in every page width at once. Each case runs in a child process of its
// own; the figures are the median wall time of the runs and the child's peak memory.
//
//   bench_faxin_decode [runs] [scratch-base-dir]
//
// Every case must take well under 10 seconds and 64 MB; the program says so, or fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "faxtiff.h"

namespace {

namespace fs = std::filesystem;
using tarnwell::faxin::CombineG3Pages;
using tarnwell::faxin::FaxTiffInfo;
using tarnwell::faxin::G3Page;
using tarnwell::faxin::ReadFaxTiff;

constexpr double kSecondsPromised = 10.0;
constexpr long kKilobytesPromised = 64 * 1024;

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_faxin_decode: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The whole file in one string, as tarnwell-faxin holds it.
std::string Read(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Classic little-endian TIFF, as libtiff's tools write it on this machine.
std::uint32_t At(const std::string& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return value;
}

// The file with every page's one strip pointed at the first page's: 50 pages of a
// 4864 by 8223 checkerboard stored once.
std::string SharedStrips(const fs::path& dir) {
  Shell("pbmmake -gray 4864 8223 | pnmtotiff -g4 -rowsperstrip 100000 > '" +
        (dir / "dense.tif").string() +
        "' 2>/dev/null && pbmmake -white 4864 8223 | pnmtotiff -g4 -rowsperstrip 100000 > '" +
        (dir / "white.tif").string() + "' 2>/dev/null");
  std::string pages = "'" + (dir / "dense.tif").string() + "'";
  for (int i = 1; i < 50; ++i) pages += " '" + (dir / "white.tif").string() + "'";
  Shell("tiffcp " + pages + " '" + (dir / "shared.tif").string() + "'");
  std::string bytes = Read(dir / "shared.tif");
  std::vector<std::uint32_t> directories;
  for (std::uint32_t offset = At(bytes, 4, 4); offset != 0;
       offset = At(bytes, offset + 2 + 12 * At(bytes, offset, 2), 4)) {
    directories.push_back(offset);
  }
  // Each strip tag's value (one LONG), from the first page's directory into the others.
  for (std::uint16_t tag : {std::uint16_t{273}, std::uint16_t{279}}) {
    std::uint32_t first = 0;
    for (std::size_t d = 0; d < directories.size(); ++d) {
      for (std::uint32_t i = 0; i < At(bytes, directories[d], 2); ++i) {
        const std::size_t entry = directories[d] + 2 + 12 * i;
        if (At(bytes, entry, 2) != tag) continue;
        if (d == 0) {
          first = At(bytes, entry + 8, 4);
        } else {
          bytes[entry + 2] = 4;  // LONG
          bytes[entry + 3] = 0;
          for (int b = 0; b < 4; ++b)
            bytes[entry + 8 + static_cast<std::size_t>(b)] = static_cast<char>(first >> (8 * b));
        }
      }
    }
  }
  return bytes;
}

// A fine A4 page dense with text: 74 lines of 86 characters at some 10 points.
void TextPage(const fs::path& pbm) {
  std::string lines;
  for (int i = 1; i <= 74; ++i) {
    lines +=
        "Line " + std::to_string(i) +
        ": The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ.\n";
  }
  Write(pbm.string() + ".txt", lines);
  Shell("pbmtext < '" + pbm.string() +
        ".txt' | pnmenlarge 2 | pnmpad -left 200 -top 60 2>/dev/null | pnmpad -width 1728 "
        "-height 2292 > '" +
        pbm.string() + "' 2>/dev/null");
}

// Raw 2-D data that an attacker writes: a first row of 860 one-pixel runs in horizontal
// mode, then rows that copy it code for code (vertical mode 0), each row good at every
// page width of T.4, so that the search for the coding decodes it five times over.
std::string EveryWidthPage() {
  std::string out;
  unsigned byte = 0;
  int bits = 0;
  auto put = [&](const char* code) {
    for (; *code != '\0'; ++code) {
      byte = byte << 1 | static_cast<unsigned>(*code - '0');
      if (++bits == 8) {
        out += static_cast<char>(byte);
        byte = 0;
        bits = 0;
      }
    }
  };
  put("0000000000010");
  for (int i = 0; i < 430; ++i)
    put("001"
        "000111"
        "010");
  put("1");
  for (std::uint32_t row = 1; row < tarnwell::faxin::kMaxPageRows; ++row) {
    put("0000000000010");
    for (int i = 0; i <= 860; ++i) put("1");
  }
  for (int i = 0; i < 6; ++i) put("0000000000011");
  while (bits != 0) put("0");
  return out;
}

struct Case {
  std::string Name;
  std::function<void()> Run;  // in the child; ends it with 0 when the outcome was the expected
};

struct Figures {
  double Seconds = 0;
  long PeakKilobytes = 0;
  bool Ok = false;
};

Figures RunOnce(const Case& c) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) std::exit(1);
  if (child == 0) {
    c.Run();
    _exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Figures figures;
  figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.PeakKilobytes = usage.ru_maxrss;
  figures.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

// In the child: reads the file, then decodes it as tarnwell-faxin does.
void Tiff(const fs::path& file, bool accepted) {
  const std::string bytes = Read(file);
  FaxTiffInfo info;
  std::string problem;
  const bool ok = ReadFaxTiff(bytes, info, problem);
  if (ok != accepted) std::fprintf(stderr, "    (%s)\n", ok ? "accepted" : problem.c_str());
  _exit(ok == accepted ? 0 : 1);
}

void Raw(const fs::path& page, std::size_t count) {
  std::vector<G3Page> g3(count, G3Page(Read(page), true));
  std::string tiff;
  bool twoD = false;
  std::string problem;
  const bool ok = CombineG3Pages(std::move(g3), "bench", tiff, twoD, problem);
  if (!ok) std::fprintf(stderr, "    (refused: %s)\n", problem.c_str());
  _exit(ok ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path dir = base / ("tarnwell-faxin-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();

  std::printf("making the fax files in %s ...\n", d.c_str());
  Write(dir / "shared.tif", SharedStrips(dir));
  // The densest pages the size bound lets pass: one-pixel stripes (a change a pixel at
  // a bit a change) and a one-pixel checkerboard, each at the largest page.
  Shell("pbmmake -gray 4864 1 | pnmtile 4864 8223 | pnmtotiff -g4 > '" + d +
        "/stripe.tif' 2>/dev/null && tiffcp '" + d + "/stripe.tif' '" + d + "/stripe.tif' '" + d +
        "/stripes.tif'");
  // The most pixels (50 white pages of 40 million) and the most rows (999 pages of
  // 16384 rows).
  std::string many;
  for (int i = 0; i < 50; ++i) many += " '" + d + "/white.tif'";
  Shell("tiffcp" + many + " '" + d + "/pixels.tif'");
  Shell("pbmmake -white 120 16384 | pnmtotiff -g4 -rowsperstrip 100000 > '" + d +
        "/narrow.tif' 2>/dev/null");
  many.clear();
  for (int i = 0; i < 999; ++i) many += " '" + d + "/narrow.tif'";
  Shell("tiffcp" + many + " '" + d + "/rows.tif'");
  // 100 fine A4 pages dense with text, in 1-D as a TIFF and as mgetty-fax's raw pages.
  TextPage(dir / "text.pbm");
  Shell("pnmtotiff -g3 '" + d + "/text.pbm' > '" + d + "/text.tif' 2>/dev/null && pbm2g3 '" + d +
        "/text.pbm' > '" + d + "/text.g3'");
  many.clear();
  for (int i = 0; i < 100; ++i) many += " '" + d + "/text.tif'";
  Shell("tiffcp" + many + " '" + d + "/text100.tif'");
  // Raw pages of one-pixel stripes, 7 MB each, as pbm2g3 makes them.
  Shell("pbmmake -gray 1728 1 | pnmtile 1728 7000 | pbm2g3 > '" + d + "/stripes.g3'");
  // Raw pages that decode in every width, as many as the bound on all pages lets pass.
  Write(dir / "every-width.g3", EveryWidthPage());
  const std::size_t everyWidthPages =
      tarnwell::faxin::kMaxRawFaxBytes / fs::file_size(dir / "every-width.g3");

  auto mb = [&](const std::string& name, std::size_t times = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB",
                  static_cast<double>(times * fs::file_size(dir / name)) / 1e6);
    return std::string(text);
  };
  const std::vector<Case> cases = {
      {"TIFF, 50 pages sharing one page's data (" + mb("shared.tif") + "), refused",
       [&] { Tiff(dir / "shared.tif", false); }},
      {"TIFF, 2 pages of 1-pixel stripes, G4 (" + mb("stripes.tif") + ")",
       [&] { Tiff(dir / "stripes.tif", true); }},
      {"TIFF, 1 page of 1-pixel checkerboard, G4 (" + mb("dense.tif") + ")",
       [&] { Tiff(dir / "dense.tif", true); }},
      {"TIFF, 50 white pages of 40 Mpx, 2000 Mpx in all", [&] { Tiff(dir / "pixels.tif", true); }},
      {"TIFF, 999 pages of 16384 rows", [&] { Tiff(dir / "rows.tif", true); }},
      {"TIFF, 100 fine A4 pages of text, 1-D (" + mb("text100.tif") + ")",
       [&] { Tiff(dir / "text100.tif", true); }},
      {"raw, 100 fine A4 pages of text (" + mb("text.g3", 100) + ")",
       [&] { Raw(dir / "text.g3", 100); }},
      {"raw, 2 pages of 1-pixel stripes (" + mb("stripes.g3", 2) + ")",
       [&] { Raw(dir / "stripes.g3", 2); }},
      {"raw, " + std::to_string(everyWidthPages) + " 2-D pages good in every width (" +
           mb("every-width.g3", everyWidthPages) + ")",
       [&] { Raw(dir / "every-width.g3", everyWidthPages); }},
  };

  bool kept = true;
  std::printf("%-62s %9s %9s\n", "case", "median s", "peak MB");
  std::fflush(stdout);
  for (const Case& c : cases) {
    std::vector<double> seconds;
    long peak = 0;
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
      const Figures f = RunOnce(c);
      seconds.push_back(f.Seconds);
      peak = std::max(peak, f.PeakKilobytes);
      ok = ok && f.Ok;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%-62s %9.3f %9.1f%s\n", c.Name.c_str(), median, peak / 1024.0,
                ok ? "" : "  UNEXPECTED OUTCOME");
    std::fflush(stdout);
    kept = kept && ok && median < kSecondsPromised && peak < kKilobytesPromised;
  }
  std::printf("%s (promise: every case well under %.0f s and %ld MB)\n", kept ? "kept" : "BROKEN",
              kSecondsPromised, kKilobytesPromised / 1024);
  fs::remove_all(dir);
  return kept ? 0 : 1;
}
