// SPDX-License-Identifier: GPL-2.0-or-later
// The receive log shortened in place, stopped at every write it makes: the process
// killed just before the write, or the write cut short after a few of its bytes (a full
// disk, a file-size limit). At every stop the log holds whole lines only (empty lines
// aside), every kept line, and at most one of them twice; once the first write is made,
// no handled line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/doserror.h"
#include "receivelog/reader.h"
#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

using testing::FaxLine;
using testing::FaxLineFields;
using testing::Op;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFileBytes;

// Flushing to disk is not what is tested here; in memory it costs nothing.
std::string FastBase() {
  return std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                             : std::filesystem::temp_directory_path().string();
}

// Thrown in place of a write, as a kill -9 ends the process there.
struct Killed {};

// Stops the nth write of the log: kills the run before it, or writes only the first
// bytes of it and fails. No new file can be created beside the log (a full disk).
class StoppingPlatform : public TestPlatform {
 public:
  StoppingPlatform(std::string log, int nth, bool kill, double part)
      : log_(std::move(log)), nth_(nth), kill_(kill), part_(part) {
    BeforeCall = [this](Op op) -> std::uint16_t {
      return op == Op::CreateNew && CallPath == log_ + ".new" ? dos::kDiskFull : 0;
    };
  }
  int Writes() const { return writes_; }

  platform::Status Write(platform::FileHandle f, const void* b, std::uint32_t n,
                         std::uint32_t& w) override {
    if (PathOf(f) != log_ || ++writes_ != nth_) return TestPlatform::Write(f, b, n, w);
    if (kill_) throw Killed{};
    const auto bytes = static_cast<std::uint32_t>(part_ * n);
    if (bytes > 0 && TestPlatform::Write(f, b, bytes, w) != dos::kOk) return dos::kWriteFault;
    w = bytes;
    return dos::kDiskFull;
  }

 private:
  std::string log_;
  int nth_;
  bool kill_;
  double part_;
  int writes_ = 0;
};

struct LogLines {
  std::string Header;
  std::vector<std::string> Lines;  // each with its line end
  std::string Text() const {
    std::string text = Header;
    for (const std::string& line : Lines) text += line;
    return text;
  }
  std::int64_t Offset(std::size_t line) const {
    auto at = static_cast<std::int64_t>(Header.size());
    for (std::size_t i = 0; i < line; ++i) at += static_cast<std::int64_t>(Lines[i].size());
    return at;
  }
};

// Seventy lines of three lengths and both line ends, each naming its own file, so that
// a piece of one is never mistaken for another.
LogLines SeventyLines() {
  LogLines log{testing::FaxLog({}), {}};
  for (int i = 0; i < 70; ++i) {
    FaxLineFields fields;
    fields.FileName = "L" + std::to_string(100 + i) + ".FAX";
    if (i % 5 == 3) fields.Status = "BUSY";
    log.Lines.push_back(FaxLine(fields) + (i % 7 == 2 ? "\n" : "\r\n"));
  }
  return log;
}

std::string Stripped(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The log's lines after the header, empty ones left out.
std::vector<std::string> LinesOf(const std::string& text, std::size_t headerSize) {
  std::vector<std::string> lines;
  std::size_t start = headerSize;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct Shape {
  const char* Name;
  std::set<std::size_t> Failed;  // lines kept for their failed page
  std::size_t From;              // the first line not yet handled (70: none)
};

// What one stopped shortening left.
struct Left {
  int Pieces = 0, Lost = 0, Twice = 0, Handled = 0;
};

Left Look(const LogLines& log, const Shape& shape, const std::string& text) {
  std::map<std::string, int> seen;
  Left left;
  const std::vector<std::string> lines = LinesOf(text, log.Header.size());
  std::map<std::string, bool> kept;
  for (std::size_t i = 0; i < log.Lines.size(); ++i) {
    kept[Stripped(log.Lines[i])] = shape.Failed.count(i) != 0 || i >= shape.From;
  }
  for (const std::string& line : lines) {
    auto it = kept.find(line);
    if (it == kept.end()) {
      ++left.Pieces;
      ADD_FAILURE() << "a piece of a line: " << line;
    } else if (it->second) {
      ++seen[line];
    } else {
      ++left.Handled;
    }
  }
  EXPECT_EQ(text.substr(0, log.Header.size()), log.Header);
  for (const auto& [line, isKept] : kept) {
    if (!isKept) continue;
    if (seen[line] == 0) ++left.Lost;
    if (seen[line] > 1) left.Twice += seen[line] - 1;
  }
  return left;
}

TEST(ShortenInPlace, StoppedAtEveryWriteLeavesWholeLinesAndEveryKeptOne) {
  const LogLines log = SeventyLines();
  const Shape shapes[] = {
      {"an early stop", {}, 30},
      {"failed pages among handled ones", {3, 4, 17, 40, 41, 42, 60}, 70},
      {"failed pages and an early stop", {5, 50}, 55},
      {"a first line that cannot move, and one behind a shorter line", {0, 4}, 12},
  };
  const double parts[] = {0.0, 0.01, 0.5, 0.99};
  int trials = 0, handledLeft = 0, twice = 0, mostTwice = 0;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.Name);
    Unhandled unhandled;
    unhandled.HeaderEnd = static_cast<std::int64_t>(log.Header.size());
    for (std::size_t line : shape.Failed)
      NoteFailed(unhandled, {log.Offset(line), log.Offset(line + 1)});
    unhandled.From = log.Offset(shape.From);
    int writes = 0;
    for (int nth = 0; nth == 0 || nth <= writes; ++nth) {
      for (const bool kill : {true, false}) {
        for (const double part : parts) {
          if ((nth == 0 || kill) && part != parts[0]) continue;
          ScratchDir dir(FastBase());
          const std::string path = dir / "FAXIN.LOG";
          WriteFileBytes(path, log.Text());
          bool done = false;
          {
            StoppingPlatform host(path, nth, kill, part);
            try {
              done = KeepOnlyUnhandled(path, unhandled).Ok();
            } catch (const Killed&) {
            }
            if (nth == 0) writes = host.Writes();
          }
          const std::string text = ReadFileBytes(path);
          const Left left = Look(log, shape, text);
          const std::string trial = std::to_string(nth) + (kill ? " killed" : " cut short");
          EXPECT_EQ(left.Lost, 0) << trial;
          EXPECT_LE(left.Twice, kill ? 1 : 0) << trial;
          if (nth == 0) {
            EXPECT_TRUE(done);
            EXPECT_EQ(left.Handled + left.Twice, 0);
            EXPECT_LT(text.size(), log.Text().size()) << "shortened";
          } else if (nth > 1) {
            EXPECT_EQ(left.Handled, 0) << trial;
          }
          if (nth > 0) ++trials;
          handledLeft += nth == 1 ? 0 : left.Handled;
          twice += left.Twice;
          mostTwice = std::max(mostTwice, left.Twice);
        }
      }
    }
    EXPECT_GE(writes, 5);
    std::printf("shortening in place, %s: %d writes\n", shape.Name, writes);
  }
  std::printf(
      "shortening in place stopped at every write: %d trials; lines twice %d (at most %d "
      "in one), handled lines left after the first write %d, pieces of lines 0\n",
      trials, twice, mostTwice, handledLeft);
}

}  // namespace
}  // namespace tarnwell
