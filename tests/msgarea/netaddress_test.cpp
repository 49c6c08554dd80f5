// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/netaddress.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(ParseNetAddress, Table) {
  const NetAddress defaults{1, 1, 1, 1};
  struct Case {
    const char* text;
    NetAddress expected;
    bool ok;
  } cases[] = {
      {"2:250/100", {2, 250, 100, 0}, true},
      {"2:250/100.7", {2, 250, 100, 7}, true},
      {"  2 : 250 / 100 . 7  ", {2, 250, 100, 7}, true},
      {"250/100", {1, 250, 100, 0}, true},
      {"100", {1, 1, 100, 0}, true},
      {"", {1, 1, 1, 0}, true},
      {"    ", {1, 1, 1, 0}, true},
      {"2:250/", {2, 250, 1, 0}, true},
      {":250/100", {0, 250, 100, 0}, false},
      {"2:250/100.", {2, 250, 100, 0}, true},
      {"2:250/100.x", {2, 250, 100, 0}, true},
      {"2:2x0/100", {2, 0, 100, 0}, false},
      {"2:250.5/100", {2, 0, 100, 0}, false},
      {"$10:1/1", {16, 1, 1, 0}, true},
      {"$ff:$Ab/1", {255, 171, 1, 0}, true},
      {"65536:65537/-1", {0, 1, 65535, 0}, true},
      {"2:250/1a0", {2, 250, 0, 0}, false},
      {"2:250/99999999999", {2, 250, 0, 0}, false},  // past 32 bits
      {"2:+250/-", {2, 250, 0, 0}, false},           // a sign alone
      {"2:250\t/100", {2, 0, 100, 0}, false},        // a tab is no blank
      {"2/250:100", {0, 1, 100, 0}, false},          // separators out of order
      {".5", {1, 1, 1, 5}, true},
  };
  for (const Case& c : cases) {
    NetAddress result{9, 9, 9, 9};
    EXPECT_EQ(ParseNetAddress(c.text, defaults, result), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(result, c.expected) << '"' << c.text << '"';
  }
}

TEST(ParseNetAddress, DefaultsAndResultMayBeOneRecord) {
  NetAddress address{2, 250, 100, 7};
  EXPECT_TRUE(ParseNetAddress("300/5", address, address));
  EXPECT_EQ(address, (NetAddress{2, 300, 5, 0}));
  EXPECT_TRUE(ParseNetAddress("", address, address));
  EXPECT_EQ(address, (NetAddress{2, 300, 5, 0}));
}

// An address written whole, as FidoNet writes it; anything else is refused and leaves
// the result as it was.
TEST(ParseFullNetAddress, TakesOnlyTheWholeForm) {
  struct Case {
    const char* text;
    bool ok;
    NetAddress expected;
  };
  const Case cases[] = {
      {"2:203/42", true, {2, 203, 42, 0}},
      {"2:203/42.7", true, {2, 203, 42, 7}},
      {"2:203/42@fidonet", true, {2, 203, 42, 0}},
      {"2:203/42.7@fido-net.org_x", true, {2, 203, 42, 7}},
      {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}},
      {"2:203/0", true, {2, 203, 0, 0}},  // a net's host is an address
      {"0:203/42", false, {}},            // zone 0 names no zone
      {"2:203/65536", false, {}},
      {"203/42", false, {}},
      {"2:203", false, {}},
      {"2:203/42.", false, {}},
      {"2:203/42@", false, {}},
      {"2:203/42@fido net", false, {}},
      {"2:203/4x2", false, {}},
      {"2:203/42 ", false, {}},  // the blank and what follows are the caller's to cut
      {"$2:203/42", false, {}},
      {"+2:203/42", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    NetAddress result{9, 9, 9, 9};
    EXPECT_EQ(ParseFullNetAddress(c.text, result), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(result, (c.ok ? c.expected : NetAddress{9, 9, 9, 9})) << '"' << c.text << '"';
  }
}

TEST(FormatNetAddress, Table) {
  EXPECT_EQ(FormatNetAddress({2, 250, 100, 0}), "2:250/100");
  EXPECT_EQ(FormatNetAddress({2, 250, 100, 7}), "2:250/100.7");
  EXPECT_EQ(FormatNetAddress({0, 0, 0, 0}), "0:0/0");
  EXPECT_EQ(FormatNetAddress({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

}  // namespace
}  // namespace tarnwell
