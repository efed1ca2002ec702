// The quit request that the store's fatal exits and the crash dialog use.
#include <gtest/gtest.h>

#include "app/App.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/RuntimeException.h"

namespace {

TEST(AppQuit, RequestsExitCodeZeroAndUnwinds) {
  Application::ResetQuit();
  // An earlier request with another code must not survive.
  EXPECT_THROW(Application::Quit(3), EndException);
  ASSERT_EQ(Application::QuitExitCode(), 3);

  try {
    App::HandleQuit();
    ADD_FAILURE() << "the quit request returned";
  } catch (const EndException& e) {
    EXPECT_EQ(e.Message, "") << "a crash report describes it as \"End (quit)\" alone";
  }
  EXPECT_TRUE(Application::QuitRequested());
  EXPECT_EQ(Application::QuitExitCode(), 0);
  Application::ResetQuit();
}

}  // namespace
