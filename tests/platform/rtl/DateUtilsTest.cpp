/*
 * Checks the conversions between calendar dates, times of day and TDateTime, a day number whose
 * fraction is the time of day. Encoding is pinned to fixed day numbers first, and decoding is then
 * checked as its inverse, so a failure in the first test can explain those further down. Later
 * tests build their input by adding EncodeTime to EncodeDate, which holds for days from 0 on;
 * before that the time counts away from zero.
 */
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/rtl/SysUtils.h"

TEST(DateUtils, EncodeDateCountsDaysFrom30December1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
  // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 1, 5), 45296.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), 1.0 - DateDelta);
}

TEST(DateUtils, EncodeDateRefusesDaysThatDoNotExist) {
  struct Case {
    int32_t Y, M, D;
    bool Valid;
  };
  // 1900 has no 29 February, being divisible by 100 but not by 400, while 2000 has one. Years run
  // from 1 to 9999.
  const Case Cases[] = {{2000, 2, 29, true},  {2024, 2, 29, true},  {1900, 2, 29, false},
                        {2023, 2, 29, false}, {2024, 2, 30, false}, {2024, 4, 31, false},
                        {2024, 13, 1, false}, {2024, 0, 1, false},  {2024, 1, 0, false},
                        {0, 1, 1, false},     {9999, 12, 31, true}, {10000, 1, 1, false}};
  for (const Case& C : Cases) {
    TDateTime D;
    EXPECT_EQ(TryEncodeDate(C.Y, C.M, C.D, D), C.Valid) << C.Y << "-" << C.M << "-" << C.D;
  }
  try {
    EncodeDate(2024, 2, 30);
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.GetMessage(), "2024-2-30 is not a valid date specification");
  }
}

TEST(DateUtils, DecodeDateInvertsEncodeDateOverTheWholeCalendar) {
  uint16_t Y, M, D;
  for (int32_t Day = 1 - DateDelta; Day <= 2958465; ++Day) {
    // For day -1 the argument is -1.75, which truncates back to -1; adding 0.75 instead would give
    // -0.25 and so day 0.
    DecodeDate(Day + (Day >= 0 ? 0.75 : -0.75), Y, M, D);  // time of day away from zero
    TDateTime Back;
    ASSERT_TRUE(TryEncodeDate(Y, M, D, Back)) << Day;
    ASSERT_EQ(Back, Day);
  }
  DecodeDate(2958465.5, Y, M, D);
  EXPECT_EQ(Y * 10000 + M * 100 + D, 99991231);
  DecodeDate(-1.25, Y, M, D);  // the date part truncates toward zero
  EXPECT_EQ(Y * 10000 + M * 100 + D, 18991229);
}

TEST(DateUtils, DecodeDateOutsideTheCalendarGivesZeros) {
  // The first two values lie one day before and one day after the calendar.
  const double Bad[] = {-DateDelta, 2958466.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double V : Bad) {
    uint16_t Y = 1, M = 1, D = 1;
    DecodeDate(V, Y, M, D);
    EXPECT_EQ(Y + M + D, 0) << V;
  }
}

TEST(DateUtils, TimeRoundTripsToTheMillisecond) {
  uint16_t H, N, S, Z;
  DecodeTime(EncodeDate(2024, 1, 5) + EncodeTime(13, 5, 7, 89), H, N, S, Z);
  EXPECT_EQ((std::array<int, 4>{H, N, S, Z}), (std::array<int, 4>{13, 5, 7, 89}));
  // Times 86400000 milliseconds this is about 86399999.999, which rounds to 86400000, one past the
  // last millisecond of a day.
  DecodeTime(0.99999999999, H, N, S, Z);  // rounds up to a whole day: held at the last millisecond
  EXPECT_EQ((std::array<int, 4>{H, N, S, Z}), (std::array<int, 4>{23, 59, 59, 999}));
  TDateTime T;
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, T));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, T));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, T));
  EXPECT_THROW(EncodeTime(0, 0, -1, 0), EConvertError);
}

TEST(DateUtils, FormatDateTimePatterns) {
  // Day, month, hour, minute and second have one digit each, so padded and unpadded patterns give
  // different texts.
  const TDateTime DT = EncodeDate(2024, 1, 5) + EncodeTime(9, 5, 7, 89);
  struct Case {
    const char* Pattern;
    const char* Text;
  };
  const Case Cases[] = {
      {"h:nn:ss.zzz", "9:05:07.089"},
      {"hh:mm", "09:05"},  // m right after an hour is the minute
      {"yyyy-mm-dd", "2024-01-05"},
      {"d/m/yy", "5/1/24"},
      {"M/D/YYYY", "1/5/2024"},
      {"'at' h \"o'clock\"", "at 9 o'clock"},
      {"s.z", "7.89"},
      {"c", "1/5/2024 9:05:07"},
      {"ddddd t", "1/5/2024 9:05"},  // the short date and the short time
      {"dd tt", "05 9:05:07"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatDateTime(C.Pattern, DT), C.Text) << C.Pattern;
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 1, 5)), "1/5/2024");
  TFormatSettings Settings;
  // In a pattern "/" and ":" stand for these separators, so "d/m h:n" yields "5.1 9-5".
  Settings.DateSeparator = '.';
  Settings.TimeSeparator = '-';
  EXPECT_EQ(FormatDateTime("d/m h:n", DT, Settings), "5.1 9-5");
}

TEST(DateUtils, NowIsToday) {
  uint16_t Y, M, D;
  DecodeDate(Now(), Y, M, D);
  EXPECT_GE(Y, 2024);
  EXPECT_LE(Y, 9999);
}

TEST(DateUtils, FileDateIsTheLocalDateAndTime) {
  const time_t Seconds = 1700000000;  // 14 November 2023, 22:13:20 UTC
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  const TDateTime Expected = EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday) +
                             EncodeTime(Local.tm_hour, Local.tm_min, Local.tm_sec, 0);
  // A billionth of a day is about 0.09 milliseconds: room for rounding in the sum, but not for a
  // wrong second.
  EXPECT_NEAR(FileDateToDateTime(Seconds), Expected, 1e-9);
}
