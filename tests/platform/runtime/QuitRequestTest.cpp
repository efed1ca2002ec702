// The one quit request that every caller uses: exit code 0 unless asked otherwise, and at once.
#include <gtest/gtest.h>

#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"

namespace {

TEST(HandleQuit, RequestsExitCodeZeroAndUnwinds) {
  ResetQuit();
  // An earlier request with another code must not survive.
  EXPECT_THROW(HandleQuit(3), EndException);
  ASSERT_EQ(QuitExitCode(), 3);

  try {
    HandleQuit();
    ADD_FAILURE() << "the quit request returned";
  } catch (const EndException& e) {
    EXPECT_EQ(e.Message, "") << "a crash report describes it as \"End (quit)\" alone";
  }
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(QuitExitCode(), 0);
  ResetQuit();
}

}  // namespace
