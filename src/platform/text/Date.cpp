// Date arithmetic on the proleptic Gregorian calendar, without the C library's zone state.
#include "platform/text/Date.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

Date::Clock& ClockSlot() {
  static Date::Clock clock;
  return clock;
}

// Days since 1970-01-01 of a civil date (any month/day values roll over).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Normalise the month first so that month 13 is January of the next year.
  int64_t m0 = m - 1;
  y += (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  m0 = ((m0 % 12) + 12) % 12;
  m = m0 + 1;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + 1 - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (d - 1);
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

Date::Clock Date::SetClock(Clock clock) { return std::exchange(ClockSlot(), std::move(clock)); }

int64_t Date::CurrentUnixSeconds() {
  if (ClockSlot()) return ClockSlot()();
  return static_cast<int64_t>(std::time(nullptr));
}

double Date::LocalOffsetHours(int64_t unixSeconds) {
  // Rows carry the same few instants over and over (the import's "now", a
  // row's dates read back), and the C library's look-up takes a lock each
  // time. The answer depends only on the instant and the library's zone,
  // which changes only when tzset reads TZ again and sets these globals, so
  // the last few answers are kept until those change.
  struct Known {
    int64_t instant = 0;
    long offset = 0;
    bool set = false;
  };
  struct Cache {
    const char* names[2] = {nullptr, nullptr};
    long west = 0;
    int daylight = 0;
    std::array<Known, 8> known;
  };
  thread_local Cache cache;
  if (cache.names[0] != ::tzname[0] || cache.names[1] != ::tzname[1] || cache.west != ::timezone ||
      cache.daylight != ::daylight) {
    cache.known = {};
  }
  Known& slot = cache.known[static_cast<uint64_t>(unixSeconds) % cache.known.size()];
  if (!slot.set || slot.instant != unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    slot = {unixSeconds, local.tm_gmtoff, true};
    // The first look-up may have read the zone only now.
    cache.names[0] = ::tzname[0];
    cache.names[1] = ::tzname[1];
    cache.west = ::timezone;
    cache.daylight = ::daylight;
  }
  return static_cast<double>(slot.offset) / 3600.0;
}

Date::Date() : instant_(CurrentUnixSeconds()), offsetHours_(LocalOffsetHours(instant_)) {}

Date::Date(int64_t unixSeconds, double gmtOffsetHours)
    : instant_(unixSeconds), offsetHours_(gmtOffsetHours) {}

Date Date::FromFields(int year, int month, int day, int hour, int minute, int second, double gmtOffsetHours) {
  Date date(0, gmtOffsetHours);
  date.Set(Fields{year, month, day, hour, minute, second});
  return date;
}

Date::Fields Date::Get() const {
  const int64_t local = instant_ + static_cast<int64_t>(std::llround(offsetHours_ * 3600.0));
  const int64_t days = FloorDiv(local, 86400);
  const int64_t secs = local - days * 86400;
  Fields f{};
  CivilFromDays(days, f.year, f.month, f.day);
  f.hour = static_cast<int>(secs / 3600);
  f.minute = static_cast<int>((secs % 3600) / 60);
  f.second = static_cast<int>(secs % 60);
  return f;
}

void Date::Set(const Fields& f) {
  const int64_t days = DaysFromCivil(f.year, f.month, f.day);
  const int64_t local = days * 86400 + static_cast<int64_t>(f.hour) * 3600 +
                        static_cast<int64_t>(f.minute) * 60 + f.second;
  instant_ = local - static_cast<int64_t>(std::llround(offsetHours_ * 3600.0));
}

int Date::Year() const { return Get().year; }
int Date::Month() const { return Get().month; }
int Date::Day() const { return Get().day; }
int Date::Hour() const { return Get().hour; }
int Date::Minute() const { return Get().minute; }
int Date::Second() const { return Get().second; }

void Date::SetYear(int v) { auto f = Get(); f.year = v; Set(f); }
void Date::SetMonth(int v) { auto f = Get(); f.month = v; Set(f); }
void Date::SetDay(int v) { auto f = Get(); f.day = v; Set(f); }
void Date::SetHour(int v) { auto f = Get(); f.hour = v; Set(f); }
void Date::SetMinute(int v) { auto f = Get(); f.minute = v; Set(f); }
void Date::SetSecond(int v) { auto f = Get(); f.second = v; Set(f); }

namespace {

void PutDigits(char* at, int value, int count) {
  for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string Date::SQLDateTime() const {
  const Fields f = Get();
  if (f.year >= 0 && f.year <= 9999) {
    // Every other field is in range once read back, so the text has one shape.
    std::string text = "0000-00-00 00:00:00";
    PutDigits(&text[0], f.year, 4);
    PutDigits(&text[5], f.month, 2);
    PutDigits(&text[8], f.day, 2);
    PutDigits(&text[11], f.hour, 2);
    PutDigits(&text[14], f.minute, 2);
    PutDigits(&text[17], f.second, 2);
    return text;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return buf;
}

std::string Date::SQLDate() const {
  const Fields f = Get();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.year, f.month, f.day);
  return buf;
}
