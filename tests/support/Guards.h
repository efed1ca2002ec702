// Guards for the program's global test seams: each installs its value for its own lifetime
// and puts the previous one back when it goes, also when a failed assertion ends the test.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/StandardAlert.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SystemFunction.h"
#include "platform/log/Log.h"
#include "platform/process/Process.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Date.h"
#include "platform/v4kit/Valentina.h"
#include "support/ScopedEnv.h"

namespace testsupport {

// A termination signal that has arrived and waits for a safe point (0: none yet); afterwards
// none waits and no quit is requested.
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

// What the process does on a signal; the guard puts back the action it found.
class ScopedSignalAction {
 public:
  explicit ScopedSignalAction(int signal) : signal_(signal) { ::sigaction(signal_, nullptr, &previous_); }
  ~ScopedSignalAction() { ::sigaction(signal_, &previous_, nullptr); }
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// A global without a setter (the store module's state, the preference service): holds value
// for the guard's lifetime, then what it held before.
template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& variable, T value) : variable_(variable), previous_(std::exchange(variable, std::move(value))) {}
  ~ScopedValue() { variable_ = std::move(previous_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& variable_;
  T previous_;
};

// ---- the platform's seams: each setter installs a replacement and returns what it replaced ----

// Installs value through Setter for the guard's lifetime, then puts back what was there.
template <typename T, T (*Setter)(T)>
class Scoped {
 public:
  explicit Scoped(T value) : previous_(Setter(std::move(value))) {}
  ~Scoped() { Setter(std::move(previous_)); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  const T& Previous() const { return previous_; }

 private:
  T previous_;
};

// The SQL trace. Given a list, every statement sent through a store
// connection is appended to it as its text (the version-4 kit's statements
// and the platform's own are left out).
class ScopedSQLTrace : public Scoped<SQLTrace, &SetSQLTrace> {
 public:
  explicit ScopedSQLTrace(SQLTrace trace) : Scoped(std::move(trace)) {}
  explicit ScopedSQLTrace(std::vector<std::string>* list)
      : Scoped([list](const std::string& text, const SQLOrigin& origin) {
          if (origin.sender == SQLOrigin::Sender::Database) list->push_back(text);
        }) {}
};

// The console every dialog talks through.
using ScopedConsole = Scoped<Console*, &SetConsole>;
// The log sink.
using ScopedLogSink = Scoped<LogSink*, &System::SetLogSink>;
// The busy timeout that new SQLite connections get.
using ScopedBusyTimeout = Scoped<int, &SQLiteDatabase::SetBusyTimeoutMilliseconds>;
// Whether the version-4 engine starts.
using ScopedV4Engine = Scoped<bool, &Valentina::SetEngineAvailable>;
// Whether the process walker may use process handles (pidfd).
using ScopedPidfd = Scoped<bool, &ProcessMBS::SetPidfdAllowed>;
// The alert every StandardAlert call goes to.
using ScopedStandardAlert = Scoped<StandardAlertProc, &SetStandardAlertProc>;

using ScopedBeforeWait = Scoped<BeforeWaitHook, &SetBeforeWaitHook>;
// What SyncFileSystem runs instead of the system's sync.
using ScopedFileSystemSync = Scoped<FileSystemSync, &SetFileSystemSync>;

// A fixed clock; Set moves it while the guard lives.
class ScopedClock : public Scoped<Date::Clock, &Date::SetClock> {
 public:
  explicit ScopedClock(int64_t unixSeconds) : Scoped(Fixed(unixSeconds)) {}
  void Set(int64_t unixSeconds) { Date::SetClock(Fixed(unixSeconds)); }

 private:
  static Date::Clock Fixed(int64_t unixSeconds) {
    return [unixSeconds] { return unixSeconds; };
  }
};

// A system function looked up by library and name; nullptr makes it missing.
class ScopedSystemFunction {
 public:
  ScopedSystemFunction(std::string library, std::string name, SystemFunction::Entry entry)
      : library_(std::move(library)), name_(std::move(name)),
        previous_(SystemFunction::Register(library_, name_, entry)) {}
  ~ScopedSystemFunction() { SystemFunction::Register(library_, name_, previous_); }
  ScopedSystemFunction(const ScopedSystemFunction&) = delete;
  ScopedSystemFunction& operator=(const ScopedSystemFunction&) = delete;
  SystemFunction::Entry Previous() const { return previous_; }

 private:
  std::string library_;
  std::string name_;
  SystemFunction::Entry previous_;
};

// ---- end of the platform's seams ----

// The local time zone (TZ).
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) : env_("TZ", zone) { ::tzset(); }
  ~ZoneGuard() {
    env_.Restore();
    ::tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  ScopedEnv env_;
};

}  // namespace testsupport
