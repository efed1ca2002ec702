// Guards for the program's global test seams: each installs its value for its own lifetime
// and puts the previous one back when it goes, also when a failed assertion ends the test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/runtime/QuitRequest.h"
#include "platform/dialogs/Console.h"
#include "platform/text/Date.h"
#include "platform/log/Log.h"
#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteDatabase.h"

namespace testsupport {

// A termination signal that has arrived and waits for a safe point; afterwards none waits
// and no quit is requested.
class PendingSignalGuard {
 public:
  explicit PendingSignalGuard(int signal) {
    ResetQuit();
    gPendingQuitSignal = signal;
  }
  ~PendingSignalGuard() {
    gPendingQuitSignal = 0;
    ResetQuit();
  }
  PendingSignalGuard(const PendingSignalGuard&) = delete;
  PendingSignalGuard& operator=(const PendingSignalGuard&) = delete;
};

// The busy timeout that new SQLite connections get.
class BusyTimeoutGuard {
 public:
  explicit BusyTimeoutGuard(int milliseconds) : previous_(SQLiteDatabase::SetBusyTimeoutMilliseconds(milliseconds)) {}
  ~BusyTimeoutGuard() { SQLiteDatabase::SetBusyTimeoutMilliseconds(previous_); }
  BusyTimeoutGuard(const BusyTimeoutGuard&) = delete;
  BusyTimeoutGuard& operator=(const BusyTimeoutGuard&) = delete;
  int Previous() const { return previous_; }

 private:
  int previous_;
};

// The SQL trace. Given a list, every statement sent through a store
// connection is appended to it as its text (the version-4 kit's cursor
// queries are left out).
class ScopedSQLTrace {
 public:
  explicit ScopedSQLTrace(SQLTrace trace) : previous_(SetSQLTrace(std::move(trace))) {}
  explicit ScopedSQLTrace(std::vector<std::string>* list)
      : ScopedSQLTrace([list](const std::string& text, const CursorOptions* cursor) {
          if (!cursor) list->push_back(text);
        }) {}
  ~ScopedSQLTrace() { SetSQLTrace(std::move(previous_)); }
  ScopedSQLTrace(const ScopedSQLTrace&) = delete;
  ScopedSQLTrace& operator=(const ScopedSQLTrace&) = delete;

 private:
  SQLTrace previous_;
};

// The log sink.
class LogSinkGuard {
 public:
  explicit LogSinkGuard(LogSink* sink) : previous_(System::SetLogSink(sink)) {}
  ~LogSinkGuard() { System::SetLogSink(previous_); }
  LogSinkGuard(const LogSinkGuard&) = delete;
  LogSinkGuard& operator=(const LogSinkGuard&) = delete;

 private:
  LogSink* previous_;
};

// A fixed clock; the real one comes back afterwards.
class ClockGuard {
 public:
  explicit ClockGuard(int64_t unixSeconds) { Set(unixSeconds); }
  ~ClockGuard() { Date::SetClock(nullptr); }
  ClockGuard(const ClockGuard&) = delete;
  ClockGuard& operator=(const ClockGuard&) = delete;
  void Set(int64_t unixSeconds) {
    Date::SetClock([unixSeconds] { return unixSeconds; });
  }
};

// The local time zone (TZ).
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) oldZone_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (hadZone_) {
      ::setenv("TZ", oldZone_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

}  // namespace testsupport
