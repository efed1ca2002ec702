// Captured stacks: raw addresses at construction, named only on request.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/RuntimeException.h"
#include "platform/stack/StackTrace.h"

namespace {

constexpr int kThrowLine = __LINE__ + 2;
[[gnu::noinline]] void ThrowFromHere() {
  throw NilObjectException("here");
}

[[gnu::noinline]] void ThrowAtDepth(int depth) {
  if (depth == 0) throw NilObjectException("deep");
  ThrowAtDepth(depth - 1);
  asm volatile("");  // no tail call: every level keeps its frame
}

TEST(StackTrace, CapturedAsAddressesAndNamedOnRequest) {
  try {
    ThrowFromHere();
    FAIL() << "no exception";
  } catch (const RuntimeException& e) {
    EXPECT_TRUE(e.Stack.empty());
    ASSERT_FALSE(e.Frames.empty());
    const std::vector<std::string> lines = SymbolizeFrames(e.Frames);
    ASSERT_EQ(lines.size(), e.Frames.size());
    // Innermost first, starting at the function that constructed the exception.
    EXPECT_EQ(lines[0], "(anonymous namespace)::ThrowFromHere() at " __FILE__ ":" + std::to_string(kThrowLine));
    EXPECT_NE(lines[1].find("CapturedAsAddressesAndNamedOnRequest"), std::string::npos) << lines[1];
  }
}

TEST(StackTrace, DeepStacksKeepTheInnermost64Frames) {
  try {
    ThrowAtDepth(100);
    FAIL() << "no exception";
  } catch (const RuntimeException& e) {
    ASSERT_EQ(e.Frames.size(), 64u);
    const std::vector<std::string> lines = SymbolizeFrames(e.Frames);
    ASSERT_EQ(lines.size(), 64u);
    // The outer levels, the test and main are the ones left out.
    for (const auto& line : lines) {
      EXPECT_EQ(line.rfind("(anonymous namespace)::ThrowAtDepth(int) ", 0), 0u) << line;
    }
  }
}

}  // namespace
