// SPDX-License-Identifier: GPL-2.0-or-later
// Fax files made on the spot with netpbm, mgetty-fax's pbm2g3 and libtiff's tools:
// raw G3 pages as a modem hands them over, and TIFF Class F files with the tags a
// receiver sets.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/test_platform.h"

namespace tarnwell::testing {

// Runs a shell command line made of the test's own constant texts and scratch paths.
inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline bool FaxToolsPresent() {
  return Shell("command -v pbmtext pnmpad pbm2g3 fax2tiff tiffcp tiffset >/dev/null 2>&1");
}

// A 1728-pixel page showing text, as raw G3 data (bit order reversed with reverse).
inline std::string G3Page(const ScratchDir& dir, const std::string& name, const std::string& text,
                          bool reverse = false) {
  const std::string path = dir / name;
  EXPECT_TRUE(Shell("pbmtext '" + text +
                    "' | pnmpad -width 1728 -height 300 2>/dev/null | pbm2g3 " +
                    (reverse ? "-r " : "") + "> '" + path + "'"));
  return path;
}

struct TiffFaxRecipe {
  int Pages = 2;
  bool Fine = true;
  std::string Coding = "g3";  // as tiffcp -c writes it: g3, g3:2d, g4
  std::string Description = "+1 555 0142";
  std::string DateTime = "2026:03:07 08:41:00";
  std::string Seconds = "75";  // tag 34910; empty: not set
  std::string Params =
      "10";  // tag 34908, old encoding: bit-rate code 5 (14400 bit/s); empty: not set
};

// A multi-page TIFF Class F file with the tags of the recipe, at dir/name.
inline std::string TiffFax(const ScratchDir& dir, const std::string& name,
                           const TiffFaxRecipe& recipe) {
  std::string pages;
  for (int i = 1; i <= recipe.Pages; ++i)
    pages += " '" + G3Page(dir, name + ".p" + std::to_string(i), "Page " + std::to_string(i)) + "'";
  const std::string path = dir / name;
  const std::string raw = path + ".raw.tif";
  EXPECT_TRUE(Shell("fax2tiff -M -R " + std::string(recipe.Fine ? "196" : "98") + " -o '" + raw +
                    "'" + pages + " 2>/dev/null && tiffcp -c " + recipe.Coding + " '" + raw +
                    "' '" + path + "'"));
  auto set = [&](const char* tag, const std::string& value) {
    if (value.empty()) return;
    EXPECT_TRUE(Shell(std::string("tiffset -s ") + tag + " '" + value + "' '" + path + "'"));
  };
  set("270", recipe.Description);
  set("306", recipe.DateTime);
  set("34910", recipe.Seconds);
  set("34908", recipe.Params);
  return path;
}

// The number of pages (directories) libtiff finds in the file; -1 when it cannot open it.
inline int TiffPages(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return -1;
  const int pages = TIFFNumberOfDirectories(tif);
  TIFFClose(tif);
  return pages;
}

}  // namespace tarnwell::testing
