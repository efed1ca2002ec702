// Guards nest: each one puts back what the one outside it had installed, not the default.
#include <gtest/gtest.h>

#include <string>

#include "platform/dialogs/Console.h"
#include "platform/log/Log.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Date.h"
#include "support/CapturingLogSink.h"
#include "support/Guards.h"
#include "support/ScriptedConsole.h"

namespace {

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
    ScriptedConsole inner;
    testsupport::ScopedConsole outerGuard(&outer);
    { testsupport::ScopedConsole innerGuard(&inner); }
    EXPECT_EQ(&TheConsole(), &outer);
  }
  {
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

}  // namespace
