// Dates of the framework: an instant plus a GMT offset in hours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Date {
 public:
  // The current time in the local zone (TZ is honoured).
  Date();
  // An instant (seconds since 1970-01-01 UTC) seen with the given offset.
  Date(int64_t unixSeconds, double gmtOffsetHours);
  // The date whose fields under the offset are these; out-of-range values
  // roll over as the setters do.
  static Date FromFields(int year, int month, int day, int hour, int minute, int second, double gmtOffsetHours);

  int64_t UnixSeconds() const { return instant_; }
  double GMTOffset() const { return offsetHours_; }
  // Changes the offset, keeping the instant.
  void SetGMTOffset(double hours) { offsetHours_ = hours; }

  // The date's own fields under its offset.
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  // Setting a field keeps the offset and moves the instant; out-of-range
  // values roll over as calendar arithmetic does.
  void SetYear(int v);
  void SetMonth(int v);
  void SetDay(int v);
  void SetHour(int v);
  void SetMinute(int v);
  void SetSecond(int v);

  // "YYYY-MM-DD HH:MM:SS" of the date's own fields.
  std::string SQLDateTime() const;
  // "YYYY-MM-DD".
  std::string SQLDate() const;

  // The current Unix time in seconds; tests install a fixed one.
  using Clock = std::function<int64_t()>;
  // Installs a clock (none restores the system's); returns the previous one.
  static Clock SetClock(Clock clock);
  static int64_t CurrentUnixSeconds();
  // The local zone's offset in hours at an instant.
  static double LocalOffsetHours(int64_t unixSeconds);

 private:
  struct Fields {
    int year, month, day, hour, minute, second;
  };
  Fields Get() const;
  void Set(const Fields& f);

  int64_t instant_ = 0;
  double offsetHours_ = 0;
};
using DatePtr = std::shared_ptr<Date>;
