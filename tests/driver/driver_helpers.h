// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the driver's tests: the log's header lines and the console text
// the binary writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::testing {

inline const std::string kFaxHeader1 =
    "Date  Time  Xfer  Size    Baud  File         Remote ID            Pg  Status";
inline const std::string kFaxHeader2 = std::string(79, '-');

// A console message as the binary prints it: the marker, then text.
inline std::string Mark(const std::string& text) { return std::string(kMarkUtf8) + text; }

inline const std::string kBanner = "TARNWELL v1.00 => Cover Page Maker for DOVRA/FD 2.20";
inline const std::string kMaker = "Copyright (c) the TARNWELL developers";

// The whole console output of lines, each ending in a line feed; the empty line and
// the two banner lines come first.
inline std::string ConsoleText(const std::vector<std::string>& lines) {
  std::string out = "\n" + kBanner + "\n" + kMaker + "\n";
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace tarnwell::testing

namespace tarnwell::testing {

// A scratch directory with a working directory "work" for the binary.
struct E2eDir {
  ScratchDir dir;
  std::string work = dir / "work";

  E2eDir() { std::filesystem::create_directory(work); }
  std::string InWork(const std::string& name) const { return work + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(InWork(name), bytes);
  }
  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    if (options.WorkingDir.empty()) options.WorkingDir = work;
    return RunBinary(args, options);
  }
  // As Run, with the clock frozen at Tuesday 7 March 1995, 09:05:03.
  RunResult RunAtFixedTime(const std::vector<std::string>& args, RunOptions options = {}) const {
    options.FakeTime = "1995-03-07 09:05:03";
    return Run(args, options);
  }
};

}  // namespace tarnwell::testing
