// The message dialog operation: icon words, caption rules and the button numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/MessageDialog.h"
#include "platform/text/Text.h"
#include "support/ScriptedConsole.h"
#include "ui/UITools.h"

namespace {

struct Shown {
  int32_t result;
  std::string output;
};

// Runs one dialog against a ScriptedConsole fed with the given answers. The console and its guard
// live only for this call, so each call starts with fresh answers and empty output, and the
// captured output is returned with the result.
Shown Show(const std::vector<std::string>& answers, const std::string& icon, const std::string& action,
           const std::string& cancel, const std::string& alternate, const std::string& message = "Message",
           const std::string& explanation = "Explanation", Window* owner = nullptr) {
  ScriptedConsole console(answers);
  testsupport::ScopedConsole guard(&console);
  const int32_t result = UITools::ShowMessageDialog(owner, icon, action, cancel, alternate, message, explanation);
  return {result, console.output};
}

// Cuts the output from the first button line up to the prompt, so headings and the prompt text do
// not enter the comparison of button captions.
std::string Buttons(const std::string& output) {
  const size_t start = output.find("  1) ");
  const size_t end = output.find("Your choice");
  return output.substr(start, end - start);
}

TEST(ShowMessageDialog, CaptionRules) {
  struct Case {
    const char* name;
    std::string action, cancel, alternate;
    std::string buttons;
  };
  // Every case answers with a single Return, so each one expects result 1 whatever buttons it
  // shows.
  const Case cases[] = {
      {"cancel \"*\" shows Cancel", "Proceed", "*", "", "  1) Proceed\n  2) Cancel\n"},
      {"empty cancel hides it", "Quit", "", "", "  1) Quit\n"},
      {"long cancel caption kept", "Move to Trash", "Quit", "", "  1) Move to Trash\n  2) Quit\n"},
      {"empty action keeps the default", "", "", "", "  1) OK\n"},
      {"one-character action keeps the default", "X", "", "", "  1) OK\n"},
      {"one-character alternate shown as is", "Save", "*", "A", "  1) Save\n  2) Cancel\n  3) A\n"},
      {"alternate without cancel", "Save", "", "Later", "  1) Save\n  2) Later\n"},
      {"characters, not bytes: one accented letter", "\xC3\xA9", "\xC3\xA9", "", "  1) OK\n  2) Cancel\n"},
  };
  for (const auto& c : cases) {
    // The empty answer stands for Return, which the ResultNumbers test maps to the action button.
    const Shown shown = Show({""}, "note", c.action, c.cancel, c.alternate);
    EXPECT_EQ(shown.result, 1) << c.name;
    EXPECT_EQ(Buttons(shown.output), c.buttons) << c.name;
  }
}

TEST(ShowMessageDialog, CaptionLengthsCountCharactersOfTheCaptionsOwnEncoding) {
  // "O\x8E" is "O" and an accented "e" in Mac Roman: two characters, although
  // its second byte looks like a UTF-8 continuation byte. It is shown in UTF-8.
  const String macRoman("O\x8E", Encodings::MacRoman());
  // Answering "2" picks the cancel button, whose caption is the Mac Roman string.
  ScriptedConsole console({"2"});
  testsupport::ScopedConsole guard(&console);
  EXPECT_EQ(UITools::ShowMessageDialog(nullptr, "note", macRoman, macRoman, "", "M", "E"), 2);
  // Both captions are printed converted to UTF-8, so the two-character string counted as long
  // enough for both buttons.
  EXPECT_EQ(Buttons(console.output), "  1) O\xC3\xA9\n  2) O\xC3\xA9\n");

  // One Mac Roman character (the bullet) keeps the defaults.
  const String bullet("\xA5", Encodings::MacRoman());
  // A second console keeps the first dialog's output out of this comparison.
  ScriptedConsole again({""});
  testsupport::ScopedConsole guardAgain(&again);
  UITools::ShowMessageDialog(nullptr, "note", bullet, bullet, "", "M", "E");
  EXPECT_EQ(Buttons(again.output), "  1) OK\n  2) Cancel\n");
}

TEST(ShowMessageDialog, ResultNumbers) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string cancel, alternate;
    int32_t result;
  };
  // With an empty cancel the alternate is listed as button 2 but still reports 3; running out of
  // answers reports 0.
  const Case cases[] = {
      {"action", {"1"}, "*", "Alt", 1},
      {"Return is the action", {""}, "*", "Alt", 1},
      {"cancel \"*\"", {"2"}, "*", "Alt", 2},
      {"alternate", {"3"}, "*", "Alt", 3},
      {"alternate without cancel", {"2"}, "", "Alt", 3},
      {"end of input", {}, "*", "Alt", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(c.answers, "ask", "Go on", c.cancel, c.alternate).result, c.result) << c.name;
  }
}

TEST(ShowMessageDialog, IconWordsAndTextsPassedThrough) {
  // Only the exact lowercase words ask, note and stop give a bracketed tag; "caution", an empty
  // word and the capitalised "Note" all fall back to the bare message.
  const std::pair<std::string, std::string> cases[] = {
      {"ask", "\n[Question] Message\n"}, {"note", "\n[Note] Message\n"}, {"stop", "\n[Stop] Message\n"},
      {"caution", "\nMessage\n"},        {"", "\nMessage\n"},             {"Note", "\nMessage\n"},
  };
  for (const auto& [icon, heading] : cases) {
    const Shown shown = Show({""}, icon, "OK", "", "");
    // rfind with start 0 matches only at the beginning, so this checks that the output starts with
    // the heading, a blank line and the explanation.
    EXPECT_EQ(shown.output.rfind(heading + "\nExplanation\n", 0), 0u) << "'" << icon << "': " << shown.output;
  }
  // Empty message and explanation print nothing of their own.
  const Shown empty = Show({""}, "", "OK", "", "", "", "");
  // The whole output is compared: the two newlines remain even with empty texts, followed by the
  // one button and the prompt.
  EXPECT_EQ(empty.output, "\n\n  1) OK\nYour choice (1, Return = OK): ");
}

TEST(ShowMessageDialog, OwnerWindowIsShownFirst) {
  // The owner is passed in, and after the dialog returns its Visible flag must be set.
  Window owner;
  EXPECT_EQ(Show({"2"}, "note", "OK", "*", "", "M", "E", &owner).result, 2);
  EXPECT_TRUE(owner.Visible);
}

}  // namespace
