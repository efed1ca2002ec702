// The terminal standard alert: what it prints and which button it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/StandardAlert.h"
#include "support/Guards.h"

namespace {

// Fake Console: ReadLine hands out the scripted answers in order, and every Write is appended to
// output so a test can compare the whole printed alert. An empty answer stands for pressing
// Return.
class Script : public Console {
 public:
  explicit Script(std::vector<std::string> lines) : answers(std::move(lines)) {}
  void Write(const std::string& text) override { output += text; }
  bool ReadLine(std::string& line) override {
    // Returning false once the answers run out is how a test feeds end of input; the alert then
    // reports hit 0.
    if (next >= answers.size()) return false;
    line = answers[next++];
    return true;
  }
  std::vector<std::string> answers;
  size_t next = 0;
  std::string output;
};

// Builds a 256-byte length-prefixed string: byte 0 holds the length and the text follows. For
// example, "OK" gives {2, 'O', 'K', 0, ...}. Only short texts are passed here.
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

// Runs one alert against a Script console and returns the OSErr, the reported button and
// everything printed.
Outcome Show(int16_t type, const std::string& error, const std::string& explanation, const AlertStdAlertParamRec& param,
         std::vector<std::string> answers) {
  Script script(std::move(answers));
  // The Script stays the console only while installed is in scope, which covers the StandardAlert
  // call and the copy of its output.
  testsupport::ScopedConsole installed(&script);
  const auto e = Pascal(error);
  const auto x = Pascal(explanation);
  // Starts at -1 so that a call that never writes the button number shows up in the result.
  int16_t hit = -1;
  const OSErr result = StandardAlert(type, e.data(), x.data(), &param, &hit);
  return {result, hit, script.output};
}

// Both "\r" and "\r\n" in the texts print as "\n". Buttons are listed as OK, the cancel text and
// Help, and the prompt gives the range and what Return picks.
TEST(StandardAlertTerminal, PrintsLikeTheMessageDialog) {
  const auto cancel = Pascal("Continue");
  AlertStdAlertParamRec param;
  // The default caption prints as "OK". The cancel caption comes from the length-prefixed
  // "Continue".
  param.defaultText = kAlertDefaultCaption;
  param.cancelText = cancel.data();
  param.helpButton = 1;
  param.defaultButton = kAlertStdAlertOKButton;
  param.cancelButton = kAlertStdAlertCancelButton;
  Outcome run = Show(kAlertCautionAlert, "First line\rsecond line", "Why\r\nand how", param, {""});
  EXPECT_EQ(run.result, noErr);
  EXPECT_EQ(run.hit, 1);
  EXPECT_EQ(run.output,
            "\n[Caution] First line\nsecond line\n"
            "\nWhy\nand how\n\n"
            "  1) OK\n"
            "  2) Continue\n"
            "  3) Help\n"
            "Your choice (1-3, Return = OK): ");

  // The plain alert has no icon word, and an empty explanation prints nothing.
  AlertStdAlertParamRec plain;
  plain.defaultText = kAlertDefaultCaption;
  // With one button the prompt shows "1" rather than a range, and no blank explanation block is
  // printed.
  EXPECT_EQ(Show(kAlertPlainAlert, "Done", "", plain, {""}).output, "\nDone\n\n  1) OK\nYour choice (1, Return = OK): ");
}

TEST(StandardAlertTerminal, AnswersPickButtonsAndEndOfInputPicksNone) {
  const auto other = Pascal("Later");
  AlertStdAlertParamRec param;
  param.defaultText = kAlertDefaultCaption;
  param.cancelText = kAlertDefaultCaption;
  param.otherText = other.data();
  // Return therefore picks button 2, and the prompt reads "Return = Cancel".
  param.defaultButton = kAlertStdAlertCancelButton;  // the default need not be button 1
  const struct {
    const char* name;
    std::vector<std::string> answers;
    int16_t hit;
  } cases[] = {
      {"Return is the default", {""}, 2},
      {"other", {"3"}, 3},
      {"OK", {"1"}, 1},
      {"blanks around the number", {" 2 "}, 2},
      {"wrong answers ask again", {"4", "nope", "3"}, 3},
      {"end of input", {}, 0},
  };
  for (const auto& c : cases) {
    Outcome run = Show(kAlertNoteAlert, "Note", "Why", param, c.answers);
    EXPECT_EQ(run.result, noErr) << c.name;
    EXPECT_EQ(run.hit, c.hit) << c.name << ": " << run.output;
    // rfind with position 0 is a prefix check: every case must print the same alert before its
    // answers are read.
    EXPECT_EQ(run.output.rfind("\n[Note] Note\n\nWhy\n\n  1) OK\n  2) Cancel\n  3) Later\n"
                               "Your choice (1-3, Return = Cancel): ",
                               0),
              0u)
        << c.name << ": " << run.output;
  }
  // An out-of-range answer prints the retry line followed by the prompt again.
  Outcome retried = Show(kAlertNoteAlert, "Note", "Why", param, {"4", "1"});
  EXPECT_NE(retried.output.find("Please type a number from 1 to 3 or press Return.\nYour choice (1-3, Return = Cancel): "),
            std::string::npos)
      << retried.output;
}

// Screen numbers run 1, 2, 3 over the buttons shown, but the reported hit is the button's fixed
// number: OK 1, cancel 2, other 3, help 4. For example, with no cancel button, "Later" is screen 2
// and reports 3. A default naming a button that is not shown falls back to OK.
TEST(StandardAlertTerminal, ScreenNumbersReportTheAlertsButtonNumbers) {
  const auto later = Pascal("Later");
  const struct {
    const char* name;
    bool cancel;
    bool other;
    bool help;
    int16_t defaultButton;
    std::string answer;
    int16_t hit;
    std::string buttons;
  } cases[] = {
      {"other without cancel", false, true, false, 1, "2", 3, "  1) OK\n  2) Later\nYour choice (1-2, Return = OK): "},
      {"help alone", false, false, true, 1, "2", 4, "  1) OK\n  2) Help\nYour choice (1-2, Return = OK): "},
      {"default names no shown button", false, false, false, 3, "", 1, "  1) OK\nYour choice (1, Return = OK): "},
      {"default other", true, true, false, 3, "", 3,
       "  1) OK\n  2) Cancel\n  3) Later\nYour choice (1-3, Return = Later): "},
  };
  for (const auto& c : cases) {
    AlertStdAlertParamRec param;
    param.defaultText = kAlertDefaultCaption;
    // A null caption means that button is not shown.
    param.cancelText = c.cancel ? kAlertDefaultCaption : nullptr;
    param.otherText = c.other ? later.data() : nullptr;
    param.helpButton = c.help ? 1 : 0;
    param.defaultButton = c.defaultButton;
    Outcome run = Show(kAlertStopAlert, "Stop", "", param, {c.answer});
    EXPECT_EQ(run.hit, c.hit) << c.name;
    EXPECT_NE(run.output.find(c.buttons), std::string::npos) << c.name << ": " << run.output;
  }
}

// With null texts, the call returns -50 and leaves hit at its earlier 9.
TEST(StandardAlertTerminal, MissingArgumentsAreAParameterError) {
  int16_t hit = 9;
  AlertStdAlertParamRec param;
  EXPECT_EQ(StandardAlert(kAlertStopAlert, nullptr, nullptr, &param, &hit), -50);
  EXPECT_EQ(hit, 9);
}

}  // namespace
