// The terminal standard alert: what it prints and which button it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/StandardAlert.h"

namespace {

// Console that replays scripted answers and collects all output. ReadLine returns false once the
// answers run out, which stands for end of input.
class Script : public Console {
 public:
  explicit Script(std::vector<std::string> lines) : answers(std::move(lines)) {}
  void Write(const std::string& text) override { output += text; }
  bool ReadLine(std::string& line) override {
    if (next >= answers.size()) return false;
    line = answers[next++];
    return true;
  }
  std::vector<std::string> answers;
  size_t next = 0;
  std::string output;
};

// Builds a 256-byte length-prefixed string: byte 0 is the count, the text follows and the rest is
// zero. Texts must therefore stay under 256 bytes.
std::vector<unsigned char> Pascal(const std::string& text) {
  std::vector<unsigned char> block(256, 0);
  block[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), block.begin() + 1);
  return block;
}

struct Outcome {
  OSErr result;
  int16_t hit;
  std::string output;
};

// Installs the script as the console for one StandardAlert call, then restores the previous
// console. hit starts at -1, so an unset value shows.
Outcome Show(int16_t type, const std::string& error, const std::string& explanation, const AlertStdAlertParamRec& param,
         std::vector<std::string> answers) {
  Script script(std::move(answers));
  Console* previous = SetConsole(&script);
  const auto e = Pascal(error);
  const auto x = Pascal(explanation);
  int16_t hit = -1;
  // Texts are passed as length-prefixed buffers; the vectors outlive the call.
  const OSErr result = StandardAlert(type, e.data(), x.data(), &param, &hit);
  SetConsole(previous);
  return {result, hit, script.output};
}

TEST(StandardAlertTerminal, PrintsIconTextsAndNumberedButtons) {
  const auto cancel = Pascal("Continue");
  AlertStdAlertParamRec param;
  param.defaultText = kAlertDefaultCaption;
  param.cancelText = cancel.data();
  param.helpButton = 1;
  param.defaultButton = kAlertStdAlertOKButton;
  param.cancelButton = kAlertStdAlertCancelButton;
  // The \r in the text must print as a newline, and an empty explanation adds no line. Buttons are
  // numbered by slot, so Help is 4 even with no third button. The empty answer picks default
  // button 1.
  Outcome run = Show(kAlertCautionAlert, "First line\rsecond line", "", param, {""});
  EXPECT_EQ(run.result, noErr);
  EXPECT_EQ(run.hit, 1);
  EXPECT_EQ(run.output.rfind("Caution: First line\nsecond line\n"
                             "  1) OK (default)\n"
                             "  2) Continue\n"
                             "  4) Help\n",
                             0),
            0u)
      << run.output;
}

TEST(StandardAlertTerminal, AnswersPickButtonsAndEndOfInputPicksNone) {
  const auto other = Pascal("Later");
  AlertStdAlertParamRec param;
  param.defaultText = kAlertDefaultCaption;
  param.cancelText = kAlertDefaultCaption;
  param.otherText = other.data();
  param.defaultButton = kAlertStdAlertCancelButton;  // the default need not be button 1
  const struct {
    std::vector<std::string> answers;
    int16_t hit;
  } cases[] = {{{""}, 2}, {{"3"}, 3}, {{"1"}, 1}, {{"4", "nope", "3"}, 3}, {{}, 0}};
  for (const auto& c : cases) {
    Outcome run = Show(kAlertNoteAlert, "Note", "Why", param, c.answers);
    EXPECT_EQ(run.result, noErr);
    EXPECT_EQ(run.hit, c.hit) << run.output;
    EXPECT_NE(run.output.find("  2) Cancel (default)\n  3) Later\n"), std::string::npos) << run.output;
  }
}

TEST(StandardAlertTerminal, MissingArgumentsAreAParameterError) {
  int16_t hit = 9;
  AlertStdAlertParamRec param;
  // Null texts give -50, and hit keeps its earlier value.
  EXPECT_EQ(StandardAlert(kAlertStopAlert, nullptr, nullptr, &param, &hit), -50);
  EXPECT_EQ(hit, 9);
}

}  // namespace
