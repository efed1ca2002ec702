#include <gtest/gtest.h>

#include "platform/text/Date.h"
#include "support/Guards.h"

TEST(Date, NewDateTakesLocalZoneAndClock) {
  testsupport::ZoneGuard tz("EET-2");  // two hours ahead of UTC, no daylight saving
  Date d = [] {
    testsupport::ScopedClock clock(1700000000);  // 2023-11-14 22:13:20 UTC
    return Date();
  }();
  EXPECT_EQ(d.GMTOffset(), 2.0);
  EXPECT_EQ(d.SQLDateTime(), "2023-11-15 00:13:20");
  d.SetGMTOffset(0);
  EXPECT_EQ(d.UnixSeconds(), 1700000000);
  EXPECT_EQ(d.SQLDateTime(), "2023-11-14 22:13:20");
}

TEST(Date, SettingFieldsKeepsOffsetAndRollsOver) {
  Date d(0, 2.0);
  d.SetYear(2008);
  d.SetMonth(2);
  d.SetDay(29);
  d.SetHour(23);
  d.SetMinute(59);
  d.SetSecond(60);
  EXPECT_EQ(d.SQLDateTime(), "2008-03-01 00:00:00");
  EXPECT_EQ(d.UnixSeconds(), 1204329600 - 2 * 3600);
  d.SetMonth(13);
  EXPECT_EQ(d.SQLDate(), "2009-01-01");
}

TEST(Date, FieldsBefore1970) {
  Date d(-1, 0);
  EXPECT_EQ(d.SQLDateTime(), "1969-12-31 23:59:59");
  Date e(0, 0);
  e.SetYear(1904);
  EXPECT_EQ(e.SQLDateTime(), "1904-01-01 00:00:00");
}

// Reading a stored date-time builds the date in one step; it must land on the
// instant the field-by-field setters reach, rollovers included.
TEST(Date, FromFieldsMatchesSettingEachField) {
  struct Fields {
    int year, month, day, hour, minute, second;
  };
  const Fields cases[] = {{2024, 2, 29, 12, 30, 45}, {2023, 0, 1, 0, 0, 0},  {2023, 13, 31, 0, 0, 0},
                          {2023, 3, 0, 0, 0, 0},     {2023, 99, 99, 99, 99, 99}, {0, 1, 1, 0, 0, 0},
                          {1969, 12, 31, 23, 59, 60}};
  for (const Fields& f : cases) {
    Date stepwise(0, 1.5);
    stepwise.SetYear(f.year);
    stepwise.SetMonth(f.month);
    stepwise.SetDay(f.day);
    stepwise.SetHour(f.hour);
    stepwise.SetMinute(f.minute);
    stepwise.SetSecond(f.second);
    const Date direct = Date::FromFields(f.year, f.month, f.day, f.hour, f.minute, f.second, 1.5);
    EXPECT_EQ(direct.UnixSeconds(), stepwise.UnixSeconds()) << f.year << "-" << f.month << "-" << f.day;
    EXPECT_EQ(direct.GMTOffset(), 1.5);
  }
}

TEST(Date, SQLDateTimePadsEveryYear) {
  EXPECT_EQ(Date::FromFields(0, 1, 2, 3, 4, 5, 0).SQLDateTime(), "0000-01-02 03:04:05");
  EXPECT_EQ(Date::FromFields(9999, 12, 31, 23, 59, 59, 0).SQLDateTime(), "9999-12-31 23:59:59");
  EXPECT_EQ(Date::FromFields(10000, 1, 1, 0, 0, 0, 0).SQLDateTime(), "10000-01-01 00:00:00");
  EXPECT_EQ(Date::FromFields(-1, 1, 1, 0, 0, 0, 0).SQLDateTime(), "-001-01-01 00:00:00");
}

// The offset at an instant is asked again and again during an import; a zone
// set in between must still be seen, also one with the same names.
TEST(Date, LocalOffsetFollowsEachNewZone) {
  const int64_t summer = 1688212800;  // 2023-07-01 12:00:00 UTC
  const int64_t winter = 1703937600;  // 2023-12-30 12:00:00 UTC
  const struct {
    const char* zone;
    double summer, winter;
  } cases[] = {
      {"EET-2", 2, 2},
      {"KPT-3", 3, 3},
      {"KPT-2", 2, 2},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2, 1},
      {"UTC0", 0, 0},
      {"EET-2", 2, 2},
  };
  for (const auto& c : cases) {
    testsupport::ZoneGuard tz(c.zone);
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(Date::LocalOffsetHours(summer), c.summer) << c.zone;
      EXPECT_EQ(Date::LocalOffsetHours(winter), c.winter) << c.zone;
    }
  }
}
