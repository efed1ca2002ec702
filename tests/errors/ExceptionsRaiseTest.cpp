// Raising the program's exception: the debug-log line first, then KeplaException.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/Exceptions.h"
#include "platform/Log.h"

namespace {

// Keeps each debug line exactly as logged and each system line with its level in front, so the
// test can compare both channels as whole lists.
class CapturingSink : public LogSink {
 public:
  void Debug(const std::string& line) override { debug.push_back(line); }
  void System(int level, const std::string& line) override { system.push_back(std::to_string(level) + " " + line); }
  std::vector<std::string> debug;
  std::vector<std::string> system;
};

class ExceptionsRaiseTest : public ::testing::Test {
 protected:
  // Installs the capturing sink and keeps the one it replaced. TearDown puts that one back, so
  // later tests log where they did before.
  void SetUp() override { previous_ = System::SetLogSink(&sink_); }
  void TearDown() override { System::SetLogSink(previous_); }
  CapturingSink sink_;
  LogSink* previous_ = nullptr;
};

TEST_F(ExceptionsRaiseTest, LogsThenRaisesWithTheMessage) {
  // The empty message runs too. The debug log still gets one line, the empty string, and Message
  // stays empty rather than taking some default text.
  for (const std::string message : {"Can not locate a valid clipping set", ""}) {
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
