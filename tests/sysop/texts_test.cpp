// SPDX-License-Identifier: GPL-2.0-or-later
// Texts a sysop writes on this host reach the message as code page 437, on the built
// program: a name and a template line in UTF-8, a name in Latin-1; a name written in
// code page 437 already stays as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/driver_helpers.h"

namespace tarnwell::testing {
namespace {

TEST(Texts, UtfAndLatinReachTheMessageAsCodePage437) {
  struct Case {
    std::string written;  // SYSOP_NAME's value as the file holds it
    std::string stored;   // the message's addressee
  };
  const Case cases[] = {
      {"J\xC3\xB6rg M\xC3\xBCller", "J\x94rg M\x81ller"},  // UTF-8
      {"J\xF6rg M\xFCller", "J\x94rg M\x81ller"},          // Latin-1
      {"J\x94rg M\x81ller", "J\x94rg M\x81ller"},          // code page 437 already
      {"\xC5\x81ukasz", "?ukasz"},                         // no such letter in the code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    E2eDir e2e;
    std::filesystem::create_directory(e2e.InWork("netmail"));
    e2e.Write("TARNWELL.CFG",
              Config("netmail", "fax.log",
                     "SYSOP_NAME " + c.written + "\nCOVERPAGE_TEMPLATE cover.tpl\n"));
    e2e.Write("cover.tpl",
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x80\x94 @sysopname@\n");
    e2e.Write("fax.log", FaxLog({"FAX0001.FAX"}));
    const RunResult r = e2e.RunAtFixedTime({});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const StoredMessage message = ReadStoredMessage(e2e.InWork("netmail/2.msg"));
    EXPECT_EQ(message.To, c.stored);
    EXPECT_NE(message.Body.find("\rGr\x81\xE1"
                                "e ? " +
                                c.stored + "\r"),
              std::string::npos)
        << message.Body;
  }
}

}  // namespace
}  // namespace tarnwell::testing
