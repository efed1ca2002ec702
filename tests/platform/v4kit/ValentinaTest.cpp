// The version-4 kit's engine: started with a cache size, or not at all.
#include <gtest/gtest.h>

#include "platform/v4kit/Valentina.h"
#include "support/Guards.h"

namespace {

TEST(Valentina, InitSetsTheCacheSizeUnlessTheEngineIsUnavailable) {
  Valentina::Init(5242880);
  EXPECT_EQ(Valentina::CacheSize(), 5242880);
  {
    testsupport::ScopedV4Engine noEngine(false);
    Valentina::Init(5242880);
    EXPECT_EQ(Valentina::CacheSize(), 0);
  }
  Valentina::Init(1024);
  EXPECT_EQ(Valentina::CacheSize(), 1024);
}

}  // namespace
