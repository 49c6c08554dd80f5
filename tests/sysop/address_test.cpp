// SPDX-License-Identifier: GPL-2.0-or-later
// ADDRESS as FidoNet writes it, on the built program: zone:net/node[.point][@domain],
// a comment after a blank ignored; anything else, or none, posts nothing and keeps the
// receive log, stopping before the first page with the file and line to mend.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_helpers.h"

namespace tarnwell::testing {
namespace {

std::string OneFaxLog() {
  return kFaxHeader1 + "\r\n" + kFaxHeader2 + "\r\n" + FaxLine(FaxLineFields{}) + "\r\n";
}

TEST(Address, WrittenWholeIsPostedFromAnythingElseStopsBeforeThePage) {
  struct Case {
    std::string line;   // the ADDRESS line, "" for none
    std::string msgid;  // the MSGID's address when posted; "" when the run stops
    std::string stop;   // the console's error line when it stops
  };
  const std::string form =
      " is no address: nothing is posted until it reads zone:net/node[.point][@domain]";
  const Case cases[] = {
      {"ADDRESS 2:203/42@fidonet", "2:203/42", ""},
      {"ADDRESS 2:203/42 ; my node", "2:203/42", ""},
      {"ADDRESS 2:203/42\t", "2:203/42", ""},
      {"address   2:203/42.7@fidonet.org  (point)", "2:203/42.7", ""},
      {"", "",
       "ERROR: No ADDRESS in TARNWELL.CFG: nothing is posted until it gives this system's address"},
      {"ADDRESS 2:203/4x2", "", "ERROR: ADDRESS in TARNWELL.CFG line 5" + form},
      {"ADDRESS 203/42", "", "ERROR: ADDRESS in TARNWELL.CFG line 5" + form},
      {"ADDRESS 2:203/70000", "", "ERROR: ADDRESS in TARNWELL.CFG line 5" + form},
      {"ADDRESS", "", "ERROR: ADDRESS in TARNWELL.CFG line 5" + form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    E2eDir e2e;
    std::filesystem::create_directory(e2e.InWork("netmail"));
    e2e.Write("TARNWELL.CFG",
              "FAXIN_LOG fax.log\nNETMAIL_PATH netmail\nFAX_INBOUND /var/spool/fax\n"
              "SYSOP_NAME Sysop\n" +
                  c.line + "\n");
    e2e.Write("fax.log", OneFaxLog());
    const RunResult r = e2e.RunAtFixedTime({});
    if (c.stop.empty()) {
      EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
      ASSERT_EQ(ListDir(e2e.InWork("netmail")), std::vector<std::string>{"2.msg"});
      const std::string message = ReadFileBytes(e2e.InWork("netmail/2.msg"));
      EXPECT_NE(message.find("\x01MSGID: " + c.msgid + " "), std::string::npos);
      EXPECT_FALSE(PathExists(e2e.InWork("fax.log")));
      continue;
    }
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stdout, ConsoleText({Mark(" Reading Config File: TARNWELL.CFG"),
                                     Mark(" Processing Log File: fax.log"), Mark(" " + c.stop),
                                     Mark(" TARNWELL v1.00 Down.")}));
    EXPECT_TRUE(ListDir(e2e.InWork("netmail")).empty());
    EXPECT_EQ(ReadFileBytes(e2e.InWork("fax.log")), OneFaxLog());
  }
}

}  // namespace
}  // namespace tarnwell::testing
