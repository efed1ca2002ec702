// Guards nest: each one puts back what the one outside it had installed, not the default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dialogs/Console.h"
#include "platform/log/Log.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Date.h"
#include "support/CapturingLogSink.h"
#include "support/Guards.h"
#include "support/Programs.h"
#include "support/ScriptedConsole.h"

namespace {

// Each block installs an outer guard, then an inner one that is destroyed, and checks that the
// outer value is in effect again.
TEST(Guards, AnInnerGuardPutsBackTheOuterOne) {
  {
    testsupport::ScopedClock outer(1000);
    {
      testsupport::ScopedClock inner(2000);
      EXPECT_EQ(Date::CurrentUnixSeconds(), 2000);
    }
    EXPECT_EQ(Date::CurrentUnixSeconds(), 1000);
  }
  {
    ScriptedConsole outer;
    // Both consoles are declared before the guards, so they outlive the guards that point at them.
    ScriptedConsole inner;
    testsupport::ScopedConsole outerGuard(&outer);
    { testsupport::ScopedConsole innerGuard(&inner); }
    EXPECT_EQ(&TheConsole(), &outer);
  }
  {
    // Each sink installs itself through its member guard; the inner one is gone before the line is
    // logged, so only the outer sink receives it.
    CapturingLogSink outer;
    { CapturingLogSink inner; }
    System::DebugLog("after");
    EXPECT_EQ(outer.debug, std::vector<std::string>{"after"});
  }
  {
    testsupport::ScopedBusyTimeout outer(300);
    { testsupport::ScopedBusyTimeout inner(20); }
    EXPECT_EQ(SQLiteDatabase::BusyTimeoutMilliseconds(), 300);
  }
}

// Returns nullopt for an unset variable, so the checks can tell unset from empty.
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Each variable gets back the value it had before the guard first touched it, or goes again;
// a home's variables come back likewise, also those changed through it after Enter.
TEST(Guards, EnvironmentComesBackAsItWas) {
  ::setenv("KEPLA_GUARD_SET", "before", 1);
  ::unsetenv("KEPLA_GUARD_UNSET");
  {
    testsupport::ScopedEnv outer("KEPLA_GUARD_SET", "outer");
    {
      testsupport::ScopedEnv inner;
      inner.Set("KEPLA_GUARD_SET", "inner");
      // Unset after Set still restores the value from before the first touch, "outer", not
      // "inner".
      inner.Unset("KEPLA_GUARD_SET");
      inner.Set("KEPLA_GUARD_UNSET", "now set");
      EXPECT_EQ(Env("KEPLA_GUARD_SET"), std::nullopt);
      EXPECT_EQ(Env("KEPLA_GUARD_UNSET"), "now set");
    }
    EXPECT_EQ(Env("KEPLA_GUARD_SET"), "outer");
    // A variable that was unset before the guard first touched it is removed again.
    EXPECT_EQ(Env("KEPLA_GUARD_UNSET"), std::nullopt);
  }
  EXPECT_EQ(Env("KEPLA_GUARD_SET"), "before");
  ::unsetenv("KEPLA_GUARD_SET");

  // Read before the scratch home exists, so the checks compare against the process's own values,
  // set or not.
  const auto home = Env("HOME"), data = Env("XDG_DATA_HOME"), temp = Env("TMPDIR");
  {
    testsupport::ScratchHome scratch("guards-env");
    scratch.Enter();
    EXPECT_EQ(Env("HOME"), scratch.Home().string());
    scratch.Env().Unset("XDG_DATA_HOME");
    // Entering again must not record the scratch values as the originals, or HOME would come back
    // as the scratch home.
    scratch.Enter();
    scratch.Env().Set("TMPDIR", "/elsewhere");
  }
  EXPECT_EQ(Env("HOME"), home);
  EXPECT_EQ(Env("XDG_DATA_HOME"), data);
  EXPECT_EQ(Env("TMPDIR"), temp);
}

}  // namespace
