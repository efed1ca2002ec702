// The terminal through which every dialog talks; tests swap in a scripted one.
#pragma once

#include <string>

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(const std::string& text) = 0;
  // One line without its line break; false at end of input.
  virtual bool ReadLine(std::string& line) = 0;
};

// Standard output and standard input unless a test installed another.
Console& TheConsole();
// Installs a console (none restores the terminal); returns the previous one.
Console* SetConsole(Console* console);
// Whether the standard streams' console is in place (no test installed another).
bool IsStandardConsole();
