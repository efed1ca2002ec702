// The debug log and the system log: one visible line per report.
#include <gtest/gtest.h>

#include <string>

#include "platform/log/Log.h"
#include "support/CapturingLogSink.h"

namespace {

TEST(Log, ReportsQuotingFileBytesReachTheSinkAsOneVisibleLine) {
  CapturingLogSink sink;
  // A folder name with a line break and a Latin-1 byte; a value with CR and a C1 CSI.
  System::DebugLog("no db folder in /home/u/Old\nClips\xe9");
  System::Log(System::LogLevelError, "Internal Error (exception). the text \"1\r\xc2\x9b" "2J\", which is not a date");
  ASSERT_EQ(sink.debug.size(), 1u);
  EXPECT_EQ(sink.debug[0], "no db folder in /home/u/Old^JClips\\xE9");
  ASSERT_EQ(sink.system.size(), 1u);
  EXPECT_EQ(sink.system[0], "Internal Error (exception). the text \"1^M\\u{9B}2J\", which is not a date");
  EXPECT_EQ(sink.systemLevels[0], System::LogLevelError);
}

}  // namespace
