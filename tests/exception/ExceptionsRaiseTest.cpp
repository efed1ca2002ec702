// Raising the program's exception: the debug-log line first, then KeplaException.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exception/KeplaException.h"
#include "platform/log/Log.h"
#include "support/CapturingLogSink.h"

namespace {

// No SetUp installs the sink here. The test relies on the member sink capturing for as long as it
// lives.
class ExceptionsRaiseTest : public ::testing::Test {
 protected:
  CapturingLogSink sink_;
};

TEST_F(ExceptionsRaiseTest, LogsThenRaisesWithTheMessage) {
  for (const std::string message : {"Can not locate a valid clipping set", ""}) {
    // Cleared each round so the check sees only the line logged by this raise.
    sink_.debug.clear();
    try {
      Exceptions::RaiseException(message);
      FAIL() << "returned normally";
    } catch (const RuntimeException& e) {  // the handlers catch the runtime kind
      EXPECT_NE(dynamic_cast<const Exceptions::KeplaException*>(&e), nullptr);
      EXPECT_EQ(FullClassName(e), "Exceptions.KeplaException");
      EXPECT_EQ(e.Message, message);
      EXPECT_EQ(e.ErrorNumber, 0);
      EXPECT_EQ(sink_.debug, std::vector<std::string>{message}) << "'" << message << "'";
      EXPECT_TRUE(sink_.system.empty());
    }
  }
}

}  // namespace
