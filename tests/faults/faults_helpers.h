// SPDX-License-Identifier: GPL-2.0-or-later
// Set-ups and checks shared by the fault and load tests of the built program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testlib/fax_fixture.h"
#include "testlib/test_platform.h"

namespace tarnwell::testing {

inline const std::string kMark = kMarkUtf8;

inline int CountOccurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos;
       pos = text.find(what, pos + 1)) {
    ++count;
  }
  return count;
}

// A run set-up in a directory: configuration, fax log and netmail folder.
struct RunSetup {
  std::string Dir, Netmail, Log;
  std::string LogBytes;
};

inline RunSetup MakeSetup(const std::string& dir, const std::vector<std::string>& faxes,
                          const std::string& netmail, const std::string& extra = "") {
  RunSetup s{dir, netmail, dir + "/fax.log", FaxLog(faxes)};
  std::filesystem::create_directories(netmail);
  WriteFileBytes(dir + "/TARNWELL.CFG", Config(netmail, "fax.log", extra));
  WriteFileBytes(s.Log, s.LogBytes);
  return s;
}

// The fax file names named by the complete messages of a folder (the subject's last part).
inline std::multiset<std::string> PostedFaxes(const std::string& folder) {
  std::multiset<std::string> names;
  for (const std::string& path : MessageFiles(folder)) {
    StoredMessage message = ReadStoredMessage(path);
    EXPECT_TRUE(message.Complete) << path;
    std::string subject = message.Subject;
    std::string name = subject.substr(subject.find_last_of('/') + 1);
    EXPECT_NE(message.Body.find(name), std::string::npos) << path << " holds another fax's body";
    names.insert(name);
  }
  return names;
}

// Files in the folder that are neither messages nor expected: leftovers of a run.
inline std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : ListDir(folder)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") left.push_back(name);
  }
  return left;
}

// The file names of a log's fax lines (after its two header lines), in order.
inline std::vector<std::string> LoggedFaxes(const std::string& log) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (int line = 0; start < log.size(); ++line) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string text = log.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (line >= 2 && text.size() > 44) {
      std::string name = text.substr(32, 12);
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
    start = end + 1;
  }
  return names;
}

// A log whose faxes carry their file name as remote identifier too, so that the
// mailer's history records can be told apart.
inline std::string NamedFaxLog(const std::vector<std::string>& names) {
  std::string log = FaxLog({});
  for (const std::string& name : names) {
    FaxLineFields fields;
    fields.FileName = name;
    fields.RemoteId = name;
    log += FaxLine(fields) + "\r\n";
  }
  return log;
}

// The mailer's history file: whole records, and the remote identifiers of the records
// that name one.
struct HistoryFile {
  bool WholeRecords = false;
  std::size_t Records = 0;
  std::multiset<std::string> RemoteIds;
};

inline HistoryFile ReadHistory(const std::string& path) {
  HistoryFile history;
  const std::string bytes = ReadFileBytes(path);
  history.WholeRecords = bytes.size() % 102 == 0;
  history.Records = bytes.size() / 102;
  for (std::size_t at = 0; at + 102 <= bytes.size(); at += 102) {
    const auto length = static_cast<unsigned char>(bytes[at + 51]);
    std::string id = length <= 37 ? bytes.substr(at + 52, length) : "";
    id.erase(id.find_last_not_of(' ') + 1);  // the log's column is padded with spaces
    if (!id.empty()) history.RemoteIds.insert(id);
  }
  return history;
}

// The three call counters of the last-call record.
inline std::vector<unsigned> LastCallCounters(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<unsigned> counters;
  for (std::size_t at : {168u, 174u, 178u}) {
    if (bytes.size() < at + 2) return {};
    counters.push_back(static_cast<unsigned char>(bytes[at]) |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
  }
  return counters;
}

}  // namespace tarnwell::testing
