// Default sink: debug lines to standard error, system lines to syslog.
#include "platform/runtime/Log.h"

#include <syslog.h>

#include <cstdio>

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
    // Lines can quote bytes of an old file: control characters other than
    // line breaks and tabs are written in caret form, never to the terminal as is.
    std::string shown;
    shown.reserve(line.size());
    for (const char ch : line) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
        shown += '^';
        shown += static_cast<char>(c ^ 0x40);
      } else {
        shown += ch;
      }
    }
    std::fwrite(shown.data(), 1, shown.size(), stderr);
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
void DebugLog(const std::string& message) { gSink->Debug(message); }
void Log(int level, const std::string& message) { gSink->System(level, message); }
LogSink* SetLogSink(LogSink* sink) {
  LogSink* previous = gSink;
  gSink = sink ? sink : &gDefaultSink;
  return previous;
}
}  // namespace System
