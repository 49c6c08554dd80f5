// SPDX-License-Identifier: GPL-2.0-or-later
// The faults of template lines a sysop is told of: tokens that are none, and pad
// statements out of their form, each kind once.
#include "coverpage/templatecheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

using Faults = std::vector<std::string>;

TEST(TemplateFaults, EachKindOfSlip) {
  const std::string form = ": write it as @padL(20,\"text\")";
  struct Case {
    std::string line;
    Faults tokens, pads;
  };
  const Case cases[] = {
      {"@faxdate@@faxtime@ mail sysop@north.node", {}, {}},
      {"x @padR(5,\"12\")x @padL(5,\"34\")y @PADL(8,\"ab\")", {}, {}},
      {"@sysopnme@ and @x@faxdate@",
       {"unknown token @sysopnme@, left in the page as written: did you mean @sysopname@?",
        "unknown token @x@, left in the page as written: the tokens are listed in tarnwell(1)"},
       {}},
      {"@padX(5,\"a\")", {}, {"the pad statement at column 1 has no R, L or C after @pad" + form}},
      {"@padR 5,\"a\")", {}, {"the pad statement at column 1 has no ( after its letter" + form}},
      {"@padR(1)0,\"x\")",
       {},
       {"the pad statement at column 1 has a width that is not digits followed by a comma" + form}},
      {"@padR(10)",
       {},
       {"the pad statement at column 1 has a width that is not digits followed by a comma" + form}},
      {"@padR(10, \"abc\")",
       {},
       {"the pad statement at column 1 has no quote right after its comma, so its text is lost" +
        form}},
      {"@padR(4,\"a)b\")",
       {},
       {"the pad statement at column 1 holds a ) in its text, which is dropped: a text cannot hold "
        "one"}},
      {"@padR(4,\"ab", {}, {"the pad statement at column 1 has no closing quote" + form}},
      {"@padR(4,\"ab\"x",
       {},
       {"the pad statement at column 1 has no ) after its closing quote" + form}},
      {"ok @padL(300,\"x\")",
       {},
       {"the pad statement at column 4 is 300 wide, more than 255: it is taken as 44"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TokenFaults(c.line), c.tokens) << c.line;
    EXPECT_EQ(PadFaults(c.line), c.pads) << c.line;
  }
}

}  // namespace
}  // namespace tarnwell
