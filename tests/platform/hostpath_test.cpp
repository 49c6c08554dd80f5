/*
 * Checks three pure string helpers without touching the disk: mapping DOS paths to host paths,
 * matching names against DOS wildcards, and converting code page 437 text to UTF-8. Drive roots
 * come from a lookup function passed in, so results don't depend on the real environment. The
 * first two tests run tables of cases, naming the failing input.
 */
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

// Without a dot, a pattern matches only names without an extension: "*" takes README but not
// A.TXT, while "*.*" takes README too.
TEST(DosWildcardMatch, ExtensionIsAfterTheLastDot) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "7.msg", true},      {"*.MSG", "7.MSG", true},     {"*.MSG", "7.msg.bak", false},
      {"*.MSG", "7", false},         {"*.MSG", "00060018", false}, {"*.*", "README", true},
      {"*", "README", true},         {"*", "A.TXT", false},        {"FAX?.LOG", "fax1.log", true},
      {"TARNWELL.CFG", "tarnwell.cfg", true}, {"*.MSG", ".", false},
      {"*.MSG", "..", false},        {"*.MSG", ".msg", true},      {"*.MSG", "a.b.Msg", true},
      {"*.MSG", "7.msgs", false},    {"*.MSG", "msg", false},      {"*.MSG", "7.ms", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(DosWildcardMatch(SplitDosWildcard(c.pattern), c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(Cp437ToUtf8, HighBytesBecomeTheirCharacters) {
  EXPECT_EQ(Cp437ToUtf8("\xFE ok"), "\xE2\x96\xA0 ok");
  EXPECT_EQ(Cp437ToUtf8("\x84\x81"), "\xC3\xA4\xC3\xBC");
  // The explicit length 4 keeps the embedded NUL, where a plain literal would end after two bytes.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\x01\x00z", 4)), std::string("a\x01\x00z", 4));
}

}  // namespace
}  // namespace tarnwell::platform
