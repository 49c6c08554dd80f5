// Helpers shared by the driver's tests: fax log lines in their fixed columns and the
// console text the binary writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testlib/test_platform.h"

namespace tarnwell::testing {

struct FaxLineFields {
  std::string Date = "03/07";
  std::string Time = "09:01";
  std::string Transfer = "01:12";
  std::string Size = "45678";
  std::string Baud = "14400";
  char Density = 'F';
  std::string FileName = "FAX0001.FAX";
  std::string RemoteId = "+1 555 0100";
  std::string Pages = "3";
  std::string Status = "FINISHED";
};

// A receive-log line: columns 1-71 filled from the fields (numbers right-aligned,
// texts left-aligned), then the status from column 72 on.
inline std::string FaxLine(const FaxLineFields& f) {
  auto left = [](std::string s, std::size_t w) { s.resize(w, ' '); return s; };
  auto right = [](const std::string& s, std::size_t w) {
    return s.size() >= w ? s.substr(0, w) : std::string(w - s.size(), ' ') + s;
  };
  return left(f.Date, 5) + " " + left(f.Time, 5) + " " + left(f.Transfer, 5) + " " +
         right(f.Size, 7) + " " + right(f.Baud, 5) + f.Density + left(f.FileName, 12) + " " +
         left(f.RemoteId, 20) + " " + right(f.Pages, 3) + "  " + f.Status;
}

inline const std::string kFaxHeader1 = "Date  Time  Xfer  Size    Baud  File         Remote ID            Pg  Status";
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
