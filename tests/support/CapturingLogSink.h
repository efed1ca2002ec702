// A log sink that keeps the debug and system lines; installed for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "support/Guards.h"

class CapturingLogSink : public LogSink {
 public:
  CapturingLogSink() : installed_(this) {}
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  void Debug(const std::string& line) override { debug.push_back(line); }
  void System(int level, const std::string& line) override {
    systemLevels.push_back(level);
    system.push_back(line);
  }

  std::vector<std::string> debug;
  std::vector<std::string> system;
  std::vector<int> systemLevels;

 private:
  testsupport::ScopedLogSink installed_;
};
