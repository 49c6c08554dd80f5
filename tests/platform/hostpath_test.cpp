// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/hostpath.h"

#include <gtest/gtest.h>

#include "platform/doserror.h"

namespace tarnwell::platform {
namespace {

// One root lacks a trailing slash and one has it, so both ways of joining are covered; other
// drives count as unset.
bool FakeEnv(std::string_view name, std::string& value) {
  if (name == "TARNWELL_DRIVE_C") {
    value = "/srv/dos/c";
    return true;
  }
  if (name == "TARNWELL_DRIVE_E") {
    value = "/srv/dos/e/";
    return true;
  }
  return false;
}

TEST(MapDosPath, DrivesAndSeparators) {
  struct Case {
    const char* in;
    std::uint16_t code;
    const char* out;
  } cases[] = {
      {"C:\\FAX\\IN\\", dos::kOk, "/srv/dos/c/FAX/IN/"},
      {"c:\\fax", dos::kOk, "/srv/dos/c/fax"},
      {"C:NAME.CFG", dos::kOk, "/srv/dos/c/NAME.CFG"},
      {"C:", dos::kOk, "/srv/dos/c"},
      {"D:\\X", dos::kPathNotFound, ""},
      {"E:NAME", dos::kOk, "/srv/dos/e/NAME"},
      {"e:", dos::kOk, "/srv/dos/e/"},
      {"1:\\X", dos::kOk, "1:/X"},  // no drive letter
      {"/var/spool/fax/", dos::kOk, "/var/spool/fax/"},
      {"FAX\\LOG", dos::kOk, "FAX/LOG"},
      {"", dos::kOk, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(MapDosPath(c.in, FakeEnv, out), c.code) << c.in;
    // On failure only the code is checked; what is left in out is not.
    if (c.code == dos::kOk) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(DosWildcardMatch, ExtensionIsAfterTheLastDot) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "7.msg", true},       {"*.MSG", "7.MSG", true},
      {"*.MSG", "7.msg.bak", false},  {"*.MSG", "7", false},
      {"*.MSG", "00060018", false},   {"*.*", "README", true},
      {"*", "README", true},          {"*", "A.TXT", false},
      {"FAX?.LOG", "fax1.log", true}, {"TARNWELL.CFG", "tarnwell.cfg", true},
      {"*.MSG", ".", false},          {"*.MSG", "..", false},
      {"*.MSG", ".msg", true},        {"*.MSG", "a.b.Msg", true},
      {"*.MSG", "7.msgs", false},     {"*.MSG", "msg", false},
      {"*.MSG", "7.ms", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(DosWildcardMatch(SplitDosWildcard(c.pattern), c.name), c.match)
        << c.pattern << " " << c.name;
  }
}

TEST(Cp437ToUtf8, HighBytesBecomeTheirCharacters) {
  EXPECT_EQ(Cp437ToUtf8("\xFE ok"), "\xE2\x96\xA0 ok");
  EXPECT_EQ(Cp437ToUtf8("\x84\x81"), "\xC3\xA4\xC3\xBC");
  // The explicit length 4 keeps the embedded NUL, where a plain literal would end after two bytes.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\x01\x00z", 4)), std::string("a\x01\x00z", 4));
}

// Text a sysop wrote on this host, as code page 437: UTF-8 where it is, Latin-1 where
// it is not, and left alone where it is plain ASCII or code page 437 already.
TEST(TextToCp437, UtfOrLatinBecomeTheCodePage) {
  struct Case {
    std::string text, cp437;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"J\xC3\xB6rg \xE2\x96\xA0", "J\x94rg \xFE"},  // UTF-8, two and three bytes
      {"\xF0\x9F\x98\x80 \xC5\x81", "? ?"},          // none in the code page
      {"J\xF6rg \xE9t\xE9", "J\x94rg \x82t\x82"},    // Latin-1
      {"\xC0\x80", "\xC0\x80"},                      // no UTF-8 (overlong), and 0x80 is 437's
      {"\xED\xA0\x80", "\xED\xA0\x80"},              // nor a surrogate: Latin-1 with a 0x80
      {"J\x94rg M\x81ller", "J\x94rg M\x81ller"},    // code page 437 already
      {"\xC3", "?"},                                 // cut short: Latin-1, and no such letter
  };
  for (const Case& c : cases) EXPECT_EQ(TextToCp437(c.text), c.cp437) << c.text;
}

}  // namespace
}  // namespace tarnwell::platform
