// SPDX-License-Identifier: GPL-2.0-or-later
// Failed receptions told, on the built program: with FAILED_FAX_NOTICE a fax line that
// names a file but is not finished gets a short notice to the sysop, naming the caller,
// the pages, the status and the file; without it such a line passes as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_helpers.h"

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

std::string Log(const std::vector<FaxLineFields>& faxes) {
  std::string log = kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n";
  for (const FaxLineFields& fax : faxes) log += FaxLine(fax) + "\r\n";
  return log;
}

TEST(FailedFaxNotice, AFaxNotReceivedWholeIsToldWhenAskedFor) {
  FaxLineFields finished, aborted, noCarrier;
  aborted.FileName = "FAX0002.FAX";
  aborted.RemoteId = "ACME (Sales)";
  aborted.Pages = "2";
  aborted.Status = "ABORTED";
  noCarrier.FileName = "";
  noCarrier.RemoteId = "";
  noCarrier.Pages = "0";
  noCarrier.Status = "NO CARRIER";
  const std::string log = Log({finished, aborted, noCarrier});
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    E2eDir e2e;
    fs::create_directory(e2e.InWork("netmail"));
    e2e.Write("TARNWELL.CFG", Config("netmail", "fax.log", asked ? "FAILED_FAX_NOTICE\n" : ""));
    e2e.Write("fax.log", log);
    const RunResult r = e2e.RunAtFixedTime({});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stderr, "");
    EXPECT_FALSE(PathExists(e2e.InWork("fax.log")));
    const std::vector<std::string> messages = MessageFiles(e2e.InWork("netmail"));
    ASSERT_EQ(messages.size(), asked ? 2u : 1u);
    EXPECT_EQ(ReadStoredMessage(messages[0]).Subject, "/var/spool/fax/in/FAX0001.FAX");
    if (!asked) continue;
    const std::string bytes = ReadFileBytes(messages[1]);
    const StoredMessage notice = ReadStoredMessage(messages[1]);
    EXPECT_EQ(notice.To, "The Sysop");
    EXPECT_EQ(notice.Subject, "Fax not received whole: FAX0002.FAX");
    // Local, and no file attached: the fax file stays where it is.
    EXPECT_EQ(bytes.substr(186, 2), std::string("\x00\x01", 2));
    const std::size_t text = notice.Body.find("\x01PID: TARNWELL v1.00\r");
    ASSERT_NE(text, std::string::npos) << notice.Body;
    EXPECT_EQ(notice.Body.substr(text + 21),
              "\r"
              "A fax was not received whole.\r"
              "\r"
              "   Caller       ACME (Sales)\r"
              "   Pages        2 received\r"
              "   Status       ABORTED\r"
              "   Call         05-17 13:45, 01:02\r"
              "   File         /var/spool/fax/in/FAX0002.FAX\r"
              "\r"
              "What came of the fax stays in that file; remove it once it is seen to.\r"
              "\r" +
                  kFaxHeader1 + "\r" + kFaxHeader2 + "\r" + FaxLine(aborted) + "\r");
    EXPECT_NE(r.Stdout.find(Mark(" Posting Netmail Message in: netmail/") + "\n" +
                            Mark(" Posting Netmail Message in: netmail/") + "\n" +
                            Mark(" Erasing: fax.log")),
              std::string::npos)
        << r.Stdout;
  }
}

}  // namespace
}  // namespace tarnwell::testing
