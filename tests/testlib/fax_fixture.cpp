// SPDX-License-Identifier: GPL-2.0-or-later
#include "testlib/fax_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "testlib/test_platform.h"

namespace tarnwell::testing {
namespace {

std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text.substr(0, width)
                              : std::string(width - text.size(), ' ') + text;
}

std::string Left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text.substr(0, width)
                              : text + std::string(width - text.size(), ' ');
}

std::string CString(const std::string& bytes, std::size_t offset, std::size_t max) {
  std::string out;
  for (std::size_t i = offset; i < offset + max && i < bytes.size() && bytes[i] != '\0'; ++i) {
    out += bytes[i];
  }
  return out;
}

}  // namespace

std::string FaxLine(const FaxLineFields& f) {
  std::string line = Left(f.Date, 5) + " " + Left(f.Time, 5) + " " + Left(f.Transfer, 5) + " " +
                     Right(f.Size, 7) + " " + Right(f.Baud, 5) + f.Density + Left(f.FileName, 12) +
                     " " + Left(f.RemoteId, 20) + " " + Right(f.Pages, 3) + "  " + f.Status;
  return line;
}

std::string FaxLog(const std::vector<std::string>& fileNames) {
  std::string log =
      "Date  Time  Xfer     Size  Baud File         Remote ID            Pgs  Status\r\n";
  log += "----- ----- ----- ------- ----- ------------ -------------------- ---  --------\r\n";
  for (const std::string& name : fileNames) {
    FaxLineFields fields;
    fields.FileName = name;
    log += FaxLine(fields) + "\r\n";
  }
  return log;
}

std::vector<std::string> FaxNames(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(8 - prefix.size()), i);
    names.push_back(prefix + digits + ".FAX");
  }
  return names;
}

std::string Config(const std::string& netmail, const std::string& faxLog,
                   const std::string& extra) {
  return "NETMAIL_PATH " + netmail + "\r\nFAXIN_LOG " + faxLog +
         "\r\nFAX_INBOUND /var/spool/fax/in\r\nSYSOP_NAME The Sysop\r\nADDRESS 2:5020/1042\r\n" +
         extra;
}

StoredMessage ReadStoredMessage(const std::string& path) {
  StoredMessage message;
  std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 190) return message;
  message.From = CString(bytes, 0, 36);
  message.To = CString(bytes, 36, 36);
  message.Subject = CString(bytes, 72, 72);
  message.Body = bytes.substr(190);
  message.Complete = !message.Body.empty() && message.Body.back() == '\r';
  return message;
}

std::vector<std::string> MessageFiles(const std::string& folder) {
  std::vector<std::pair<long, std::string>> numbered;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".msg") {
      numbered.emplace_back(std::strtol(name.c_str(), nullptr, 10), entry.path().string());
    }
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : numbered) paths.push_back(path);
  return paths;
}

}  // namespace tarnwell::testing
