// Default sink: debug lines to standard error, system lines to syslog.
#include "platform/log/Log.h"

#include <syslog.h>

#include <cstdio>

#include "platform/text/Text.h"

namespace {

int SyslogPriority(int level) {
  // The framework's levels: 1000 debug ... 1003 error, 1004 critical and above.
  switch (level) {
    case 1000: return LOG_DEBUG;
    case 1001: return LOG_INFO;
    case 1002: return LOG_WARNING;
    case 1003: return LOG_ERR;
    default: return level > 1003 ? LOG_CRIT : LOG_NOTICE;
  }
}

class DefaultSink : public LogSink {
 public:
  void Debug(const std::string& line) override {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  void System(int level, const std::string& line) override {
    openlog("Kepla Migrator", LOG_PID, LOG_USER);
    syslog(SyslogPriority(level), "%s", line.c_str());
    closelog();
  }
};

DefaultSink gDefaultSink;
LogSink* gSink = &gDefaultSink;

}  // namespace

namespace System {
// Messages quote names, paths and values from files: a sink gets them as one
// visible line each, never a byte that acts on a terminal or splits a report.
void DebugLog(const std::string& message) { gSink->Debug(VisibleText(message, LineBreaks::kEscaped)); }
void Log(int level, const std::string& message) { gSink->System(level, VisibleText(message, LineBreaks::kEscaped)); }
LogSink* SetLogSink(LogSink* sink) {
  LogSink* previous = gSink;
  gSink = sink ? sink : &gDefaultSink;
  return previous;
}
}  // namespace System
