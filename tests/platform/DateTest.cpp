/*
 * Checks Date under a fixed time zone and an injected clock. A new Date reads the clock and the
 * zone's offset. Field setters keep that offset and let out-of-range values roll over. Fields also
 * work before the epoch.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Date.h"

namespace {
// Fixes TZ for one test and restores it afterwards.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    // Remembers whether TZ was set at all, so the destructor can unset it rather than leave a
    // value behind.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // tzset makes the C library reread TZ; without it, local-time functions keep the old zone.
    tzset();
  }
  ~ScopedTZ() {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};
}  // namespace

TEST(Date, NewDateTakesLocalZoneAndClock) {
  ScopedTZ tz("EET-2");  // two hours ahead of UTC, no daylight saving
  Date::SetClock([] { return int64_t{1700000000}; });  // 2023-11-14 22:13:20 UTC
  Date d;
  // The clock is cleared right after d is built, so only this construction reads it.
  Date::SetClock(nullptr);
  EXPECT_EQ(d.GMTOffset(), 2.0);
  EXPECT_EQ(d.SQLDateTime(), "2023-11-15 00:13:20");
  // At offset 0 the same instant reads two hours earlier, and UnixSeconds is unchanged.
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
  // Second 60 carries into minute, hour and day; 2008 is a leap year, so Feb 29 23:59:60 becomes
  // Mar 1 00:00:00 local.
  d.SetSecond(60);
  EXPECT_EQ(d.SQLDateTime(), "2008-03-01 00:00:00");
  EXPECT_EQ(d.UnixSeconds(), 1204329600 - 2 * 3600);
  // Month 13 wraps to January of the next year.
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
