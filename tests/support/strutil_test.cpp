// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/strutil.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

TEST(Words, PositionAndTextOfTheNthWord) {
  const std::string config = "  SYSOP_NAME   John Smith";
  const CharSet punct = MakeCharSet(",;");
  struct Case {
    std::string text;
    std::uint8_t n;
    const CharSet* set;
    std::uint8_t start;
    const char* word;
  } cases[] = {
      {config, 1, &kSpaceOnly, 3, "SYSOP_NAME"},
      {config, 2, &kSpaceOnly, 16, "John"},
      {config, 3, &kSpaceOnly, 21, "Smith"},
      {config, 4, &kSpaceOnly, 0, ""},
      {config, 0, &kSpaceOnly, 0, ""},
      {"A B", 3, &kSpaceOnly, 0, ""},
      {"", 1, &kSpaceOnly, 0, ""},
      {"    ", 1, &kSpaceOnly, 0, ""},
      {"KEY\tVALUE rest", 1, &kSpaceOnly, 1, "KEY\tVALUE"},  // a tab is no delimiter
      {"a,b;;c", 3, &punct, 6, "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordStart(c.n, c.text, *c.set), c.start) << c.text << " #" << int(c.n);
    EXPECT_EQ(NthWord(c.n, c.text, *c.set), std::string_view(c.word)) << c.text << " #" << int(c.n);
  }
}

// Failures yield the error position, never 0.
TEST(Numbers, TextToInt16) {
  struct Case {
    const char* text;
    std::int16_t value;
    bool ok;
  } cases[] = {
      {"  42  ", 42, true}, {"1FH", 31, true},  {"1fh ", 31, true}, {"0x1f", 31, true},
      {"$1f", 31, true},    {"+7", 7, true},    {" -5", -5, true},  {"70000", 4464, true},
      {"-1", -1, true},     {"", 1, false},     {"   ", 1, false},  {"12a", 3, false},
      {"  12a", 5, false},  {"-", 2, false},    {"H", 1, false},    {"$", 2, false},
      {"0x", 2, false},     {"0xZZ", 2, false}, {"1 2", 2, false},  {"$-1", 2, false},
  };
  for (const Case& c : cases) {
    std::int16_t value = 0;
    EXPECT_EQ(TextToInt16(c.text, value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(Numbers, TextToInt32RangeAndErrorPositions) {
  struct Case {
    const char* text;
    std::int32_t value;
    bool ok;
  } cases[] = {
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483647 - 1, true},
      {"2147483648", 11, false},  // beyond the range after the last digit: one past it
      {"-2147483649", 12, false},
      {"3000000000", 10, false},  // a digit after 268435456 or more: that digit
      {"99999999999", 10, false},
      {"$FFFFFFFF", -1, true},
      {"-$1", -1, true},
      {"$000000001F", 31, true},  // leading zeros are not significant
      {"$100000000", 10, false},  // a ninth significant hexadecimal digit
      {"1FFFFFFFFH", 10, false},  // the same through the H suffix
      {"0FFFFFFFFH", -1, true},
      {"FFFFFFFFh", -1, true},
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(TextToInt32(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(Numbers, TrimmedConversionAndIntToText) {
  EXPECT_EQ(TextToInt32Trimmed(" 95 "), 95);
  EXPECT_EQ(TextToInt32Trimmed("9x"), 0);
  EXPECT_EQ(TextToInt32Trimmed("1FH"), 0);  // no suffix or prefix forms here
  EXPECT_EQ(TextToInt32Trimmed("$1F"), 31);
  EXPECT_EQ(TextToInt32Trimmed(""), 0);

  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(Widths, PaddingAndCentringNeverCut) {
  EXPECT_EQ(PadLeft("7", 3), "  7");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("ABCDEF", 3), "ABCDEF");
  EXPECT_EQ(PadLeft("ABCDEF", 3), "ABCDEF");
  EXPECT_EQ(CenterText("ab", 5), " ab  ");
  EXPECT_EQ(CenterText("abc", 3), "abc");
  const std::string text23(23, 'x');
  EXPECT_EQ(CenterText(text23, 76), std::string(26, ' ') + text23 + std::string(27, ' '));
  EXPECT_EQ(PadLeft("", 255).size(), 255u);
}

TEST(Ends, TrimmingAndStripping) {
  EXPECT_EQ(TrimTrailingBlanks(" ab \t\r"), " ab");
  EXPECT_EQ(TrimTrailingBlanks("\x01\n"), "");
  EXPECT_EQ(TrimTrailingBlanks("ab\x80"), "ab\x80");
  EXPECT_EQ(StripBoth("  FAX0001.FAX  ", ' '), "FAX0001.FAX");
  EXPECT_EQ(StripBoth("xxAxBxx", 'x'), "AxB");
  EXPECT_EQ(StripLeading("00700", '0'), "700");
  EXPECT_EQ(StripTrailing("00700", '0'), "007");
  EXPECT_EQ(StripBoth("    ", ' '), "");
}

TEST(UpperCase, DefaultTableAndAsciiOnlyForm) {
  // The 25 characters the default table changes; the rest of 0x80-0xA5 stays.
  const std::pair<unsigned, unsigned> changed[] = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
  };
  InitUpperCaseTable();
  for (unsigned ch = 0; ch < 256; ++ch) {
    unsigned want = ch;
    if (ch >= 'a' && ch <= 'z') want = ch - 32;
    for (const auto& [from, to] : changed) {
      if (ch == from) want = to;
    }
    EXPECT_EQ(static_cast<unsigned char>(UpperCaseChar(static_cast<char>(ch))), want) << ch;
  }
  EXPECT_EQ(UpperCaseText("fax\x84z{"), "FAX\x8EZ{");
  EXPECT_EQ(AsciiUpperCase("finished\x84\x81"), "FINISHED\x84\x81");
}

TEST(Paths, DirectoryOf) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {
      {"NAME.EXE", ""},         {"\\NAME.EXT", "\\"}, {"C:\\TOOLS\\NAME.EXE", "C:\\TOOLS"},
      {"C:\\NAME.EXE", "C:\\"}, {"C:NAME.EXE", "C:"}, {"/usr/local/bin/tarnwell", "/usr/local/bin"},
      {"/tarnwell", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), std::string_view(c.dir)) << c.path;
}

TEST(Paths, AppendedSeparatorFollowsThePathsStyle) {
  const std::string long255 = "C:\\" + std::string(252, 'D');
  const std::string hostLong255 = "/" + std::string(254, 'd');
  struct Case {
    std::string path;
    std::string withTrailing;  // WithTrailingBackslash
    std::string appended;      // AppendBackslash
  } cases[] = {
      {"", "", ""},
      {"C:", "C:", "C:\\"},
      {"C:\\FAX", "C:\\FAX\\", "C:\\FAX\\"},
      {"c:\\fax\\", "c:\\fax\\", "c:\\fax\\"},
      {"FAX\\IN", "FAX\\IN\\", "FAX\\IN\\"},
      {"/var/spool/fax", "/var/spool/fax/", "/var/spool/fax/"},
      {"/var/spool/fax/", "/var/spool/fax/", "/var/spool/fax/"},
      {"FAX", "FAX/", "FAX/"},
      {"/srv\\mixed", "/srv\\mixed\\", "/srv\\mixed\\"},
      {long255, long255, long255},
      {hostLong255, hostLong255, hostLong255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithTrailingBackslash(c.path), c.withTrailing) << c.path;
    EXPECT_EQ(AppendBackslash(c.path), c.appended) << c.path;
  }
}

// How the configuration file is found beside the program.
TEST(Paths, FileBesideTheProgram) {
  struct Case {
    const char* program;
    const char* config;
  } cases[] = {
      {"C:\\TW\\TARNWELL.EXE", "C:\\TW\\TARNWELL.CFG"},
      {"C:\\TARNWELL.EXE", "C:\\TARNWELL.CFG"},
      {"TARNWELL.EXE", "TARNWELL.CFG"},
      {"/opt/tarnwell/bin/tarnwell", "/opt/tarnwell/bin/TARNWELL.CFG"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cat({WithTrailingBackslash(DirectoryOf(c.program)), "TARNWELL.CFG"}),
              std::string_view(c.config))
        << c.program;
  }
}

}  // namespace
}  // namespace tarnwell
