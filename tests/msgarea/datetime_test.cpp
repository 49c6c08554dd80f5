// SPDX-License-Identifier: GPL-2.0-or-later
#include "msgarea/datetime.h"

#include <gtest/gtest.h>

#include <ctime>

#include "testlib/test_platform.h"

namespace tarnwell {
namespace {

DateTimeParts At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return DateTimeParts{static_cast<std::uint16_t>(year),   static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day),    static_cast<std::uint16_t>(hour),
                       static_cast<std::uint16_t>(minute), static_cast<std::uint16_t>(second)};
}

TEST(UnixSeconds, KnownFigures) {
  EXPECT_EQ(UnixSeconds(At(1970, 1, 1)), 0);
  EXPECT_EQ(UnixSeconds(At(1969, 12, 31, 23, 59, 59)), -1);
  EXPECT_EQ(UnixSeconds(At(1994, 5, 17, 13, 45, 30)), 769182330);
  EXPECT_EQ(UnixSeconds(At(2000, 2, 29, 12, 0, 0)), 951825600);
  EXPECT_EQ(UnixSeconds(At(2038, 1, 19, 3, 14, 7)), 2147483647);
  EXPECT_EQ(UnixSeconds(At(2038, 1, 19, 3, 14, 8)), -2147483647 - 1);
  EXPECT_EQ(DayNumber(At(1970, 1, 1)), 2440588U);
  EXPECT_EQ(DayNumber(At(2000, 1, 1)), 2451545U);
}

TEST(UnixSeconds, LeapRule) {
  struct Case {
    int year;
    std::uint32_t gap;  // days from 28 February to 1 March
  } cases[] = {{1996, 2}, {2000, 2}, {1900, 1}, {2100, 1}, {1997, 1}, {2400, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(At(c.year, 3, 1)) - DayNumber(At(c.year, 2, 28)), c.gap) << c.year;
  }
}

// Every day from 1901 to 2106, at a time of day that moves on with the day, against
// the C library's own calendar; past 2038 the 32-bit result wraps.
TEST(UnixSeconds, AgreesWithTimegmOverTwoCenturies) {
  std::tm tm{};
  tm.tm_year = 1901 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  int checked = 0;
  for (int i = 0; i < 75300; ++i) {
    std::tm day{};
    day.tm_year = tm.tm_year;
    day.tm_mon = tm.tm_mon;
    day.tm_mday = tm.tm_mday + i;
    day.tm_hour = i % 24;
    day.tm_min = (i * 7) % 60;
    day.tm_sec = (i * 13) % 60;
    const long long expected = ::timegm(&day);  // normalises the fields too
    const DateTimeParts parts =
        At(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, day.tm_hour, day.tm_min, day.tm_sec);
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(expected));
    ASSERT_EQ(UnixSeconds(parts), wrapped)
        << day.tm_year + 1900 << "-" << day.tm_mon + 1 << "-" << day.tm_mday;
    const long long days = (expected - (expected % 86400 + 86400) % 86400) / 86400;
    ASSERT_EQ(DayNumber(parts), static_cast<std::uint32_t>(2440588 + days));
    ++checked;
  }
  EXPECT_EQ(checked, 75300);
}

TEST(DosDateTime, PacksAndUnpacks) {
  const DosDateTime value = PackDosDateTime(At(1994, 5, 17, 13, 45, 30));
  EXPECT_EQ(value, 0x1CB16DAFU);
  EXPECT_EQ(PackDosDateTime(At(1994, 5, 17, 13, 45, 31)), value);  // an odd second is lost
  const DateTimeParts back = UnpackDosDateTime(value);
  EXPECT_EQ(back.Year, 1994);
  EXPECT_EQ(back.Month, 5);
  EXPECT_EQ(back.Day, 17);
  EXPECT_EQ(back.Hour, 13);
  EXPECT_EQ(back.Minute, 45);
  EXPECT_EQ(back.Second, 30);
  const DateTimeParts last = UnpackDosDateTime(PackDosDateTime(At(2107, 12, 31, 23, 59, 58)));
  EXPECT_EQ(last.Year, 2107);
  EXPECT_EQ(last.Second, 58);
}

TEST(DosDateTime, DateAndTimeTexts) {
  struct Case {
    DateTimeParts parts;
    const char* date;
    const char* time;
  } cases[] = {
      {At(1999, 12, 31, 23, 59, 59), "12-31-99", "23:59:58"},
      {At(2000, 1, 1, 0, 0, 0), "01-01-00", "00:00:00"},
      {At(1994, 5, 17, 9, 5, 6), "05-17-94", "09:05:06"},
      {At(2000, 1, 5, 0, 7, 1), "01-05-00", "00:07:00"},
      {At(1980, 10, 9, 10, 10, 10), "10-09-80", "10:10:10"},
  };
  for (const Case& c : cases) {
    const DosDateTime value = PackDosDateTime(c.parts);
    EXPECT_EQ(DateText(value), c.date);
    EXPECT_EQ(TimeText(value), c.time);
  }
}

TEST(DosDateTime, CurrentReadsThePlatformClock) {
  testing::TestPlatform host;
  host.FixedNow = platform::LocalDateTime{1995, 3, 7, 2, 9, 5, 3, 99};
  EXPECT_EQ(CurrentDosDateTime(), PackDosDateTime(At(1995, 3, 7, 9, 5, 3)));
}

TEST(Hex, DigitsAndCase) {
  EXPECT_EQ(HexByte(0x00), "00");
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xF9), "F9");
  EXPECT_EQ(HexWord(0x00FF), "00FF");
  EXPECT_EQ(HexLong(0x1CBF7FBFU), "1CBF7FBF");
  EXPECT_EQ(HexLong(0x0000000AU), "0000000A");
  EXPECT_EQ(LowerAscii("AZaz@[\x8E 09"), "azaz@[\x8E 09");
}

TEST(MsgId, NumberOrsTheTickHalves) {
  // 0x6DAF + 0x1234 would give 7fe3: the halves are ORed, not added.
  EXPECT_EQ(MsgIdNumber(0x1CB16DAFU, 0x000F1234U), "1cbf7fbf");
  EXPECT_EQ(MsgIdNumber(0x1CB16DAFU, 0), "1cb16daf");
}

TEST(MsgId, LineReadsClockAndTicks) {
  testing::TestPlatform host;
  host.FixedNow = platform::LocalDateTime{1994, 5, 17, 2, 13, 45, 30, 0};
  host.FixedTicks = 0x000F1234U;
  EXPECT_EQ(MsgIdLine(NetAddress{2, 250, 100, 0}), "\x01MSGID: 2:250/100 1cbf7fbf");
  EXPECT_EQ(MsgIdLine(NetAddress{2, 250, 100, 7}), "\x01MSGID: 2:250/100.7 1cbf7fbf");
}

}  // namespace
}  // namespace tarnwell
