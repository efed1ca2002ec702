// Terminal console on the standard streams.
#include "platform/dialogs/Console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/runtime/QuitRequest.h"

namespace {

class TerminalConsole : public Console {
 public:
  void Write(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  // Read here rather than through std::cin so that the wait for input also wakes on a
  // termination signal, however close before the wait it came. End of input stays the end.
  bool ReadLine(std::string& line) override {
    for (;;) {
      const size_t lineEnd = pending_.find('\n');
      if (lineEnd != std::string::npos || (ended_ && !pending_.empty())) {
        line.assign(pending_, 0, lineEnd == std::string::npos ? pending_.size() : lineEnd);
        pending_.erase(0, lineEnd == std::string::npos ? pending_.size() : lineEnd + 1);
        QuitOnPendingSignal();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      if (ended_) {
        QuitOnPendingSignal();
        return false;
      }
      WaitToRead(STDIN_FILENO);
      char chunk[4096];
      const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (count > 0) {
        pending_.append(chunk, static_cast<size_t>(count));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        ended_ = true;
      }
    }
  }

 private:
  std::string pending_;  // read but not yet taken as a line
  bool ended_ = false;   // end of input (or an error) stays the end, as for a stream
};

TerminalConsole gTerminal;
Console* gConsole = &gTerminal;

}  // namespace

Console& TheConsole() { return *gConsole; }

Console* SetConsole(Console* console) {
  Console* previous = gConsole;
  gConsole = console ? console : &gTerminal;
  return previous;
}

bool IsStandardConsole() { return gConsole == &gTerminal; }
