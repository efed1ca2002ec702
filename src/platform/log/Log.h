// The debug log and the system log, behind a sink that tests can swap.
#pragma once

#include <string>

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Debug(const std::string& line) = 0;
  virtual void System(int level, const std::string& line) = 0;
};

namespace System {
inline constexpr int LogLevelError = 1003;
// One line per call: the sink receives the message as VisibleText shows it
// with its line breaks escaped.
void DebugLog(const std::string& message);
void Log(int level, const std::string& message);
// Installs a sink (none restores standard error and syslog); returns the previous one.
LogSink* SetLogSink(LogSink* sink);
}  // namespace System
