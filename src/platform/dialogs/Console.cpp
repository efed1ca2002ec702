// Terminal console on the standard streams.
#include "platform/dialogs/Console.h"

#include <cstdio>
#include <iostream>

#include "platform/dialogs/DialogForm.h"
#include "platform/runtime/QuitRequest.h"

namespace {

class TerminalConsole : public Console {
 public:
  void Write(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  bool ReadLine(std::string& line) override {
    // A termination signal interrupts the wait (EINTR ends getline) and ends the run here.
    QuitOnPendingSignal();
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    QuitOnPendingSignal();
    if (!read) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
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

void MsgBox(const std::string& text) {
  if (DialogsInWindows()) {
    Dialogs::MessageBoxInWindow(text);
    return;
  }
  Console& console = TheConsole();
  console.Write("\n" + text + "\n\nPress Return to continue: ");
  std::string ignored;
  console.ReadLine(ignored);
}
