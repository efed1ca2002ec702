// A console with scripted answer lines that keeps everything written to it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/dialogs/Console.h"
#include "support/Guards.h"

class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::vector<std::string> answers = {}) : answers_(answers.begin(), answers.end()) {}
  void Write(const std::string& text) override { output += text; }
  // Hands out the scripted answers first in, first out; once they run out it returns false, as a
  // console at the end of its input would. Only reads that returned a line count in reads.
  bool ReadLine(std::string& line) override {
    if (answers_.empty()) return false;
    line = answers_.front();
    answers_.pop_front();
    ++reads;
    return true;
  }
  void AddAnswer(std::string line) { answers_.push_back(std::move(line)); }
  // Lets a test check how many scripted answers the code never asked for.
  size_t Unread() const { return answers_.size(); }

  std::string output;
  int reads = 0;

 private:
  std::deque<std::string> answers_;
};
