// SPDX-License-Identifier: GPL-2.0-or-later
// Builders for fax receive logs and run set-ups used by end-to-end tests and benchmarks.
#pragma once

#include <string>
#include <vector>

namespace tarnwell::testing {

struct FaxLineFields {
  std::string Date = "05-17";
  std::string Time = "13:45";
  std::string Transfer = "01:02";
  std::string Size = "48213";
  std::string Baud = "9600";
  char Density = '*';
  std::string FileName = "FAX0001.FAX";
  std::string RemoteId = "+1 555 0100";
  std::string Pages = "3";
  std::string Status = "FINISHED";
};

// One fax line in the receive log's fixed columns (79 characters for "FINISHED").
std::string FaxLine(const FaxLineFields& fields);
// The two header lines, then one finished line per file name, CR LF line ends.
std::string FaxLog(const std::vector<std::string>& fileNames);
// "FAX00001.FAX"-style names: prefix, a zero-padded number, ".FAX".
std::vector<std::string> FaxNames(const std::string& prefix, int count);

// A configuration for a run in dir: netmail folder, fax log and the rest, one keyword
// per line; extraLines are appended as written.
std::string Config(const std::string& netmail, const std::string& faxLog,
                   const std::string& extraLines = "");

// Fields of a stored message file, as far as the tests look at them.
struct StoredMessage {
  bool Complete = false;  // a full header and a body that ends with a carriage return
  std::string From, To, Subject;
  std::string Body;
};
StoredMessage ReadStoredMessage(const std::string& path);
// The *.msg files of a folder, sorted by number.
std::vector<std::string> MessageFiles(const std::string& folder);

}  // namespace tarnwell::testing
