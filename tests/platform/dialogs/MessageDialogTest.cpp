// The terminal message dialog: numbered buttons, answers, and what it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/DialogForm.h"
#include "platform/dialogs/MessageDialog.h"
#include "support/ScriptedConsole.h"

namespace {

enum Pressed { kNone, kAction, kCancel, kAlternate };

Pressed Which(const MessageDialog& dialog, const MessageDialogButton* button) {
  if (button == &dialog.ActionButton) return kAction;
  if (button == &dialog.CancelButton) return kCancel;
  if (button == &dialog.AlternateButton) return kAlternate;
  return kNone;
}

TEST(MessageDialog, AnswersPressTheNumberedButtons) {
  struct Case {
    const char* name;
    bool cancel;
    bool alternate;
    std::vector<std::string> answers;
    Pressed expected;
  };
  const Case cases[] = {
      {"empty line is the action button", true, true, {""}, kAction},
      {"one is the action button", true, false, {"1"}, kAction},
      {"two is cancel", true, false, {"2"}, kCancel},
      {"three is the alternate", true, true, {"3"}, kAlternate},
      {"alternate is two when cancel is hidden", false, true, {"2"}, kAlternate},
      {"blanks around the number", true, false, {"  2 "}, kCancel},
      {"end of input presses nothing", true, true, {}, kNone},
      {"out of range asks again", true, false, {"3", "0", "x", "2"}, kCancel},
      {"a hidden button's number asks again", false, false, {"2", ""}, kAction},
      {"end of input after a wrong answer", true, false, {"9"}, kNone},
  };
  for (const auto& c : cases) {
    ScriptedConsole console(c.answers);
    testsupport::ScopedConsole guard(&console);
    MessageDialog dialog;
    dialog.CancelButton.Visible = c.cancel;
    dialog.AlternateButton.Visible = c.alternate;
    dialog.AlternateButton.Caption = "Other";
    EXPECT_EQ(Which(dialog, dialog.ShowModal()), c.expected) << c.name;
    EXPECT_EQ(console.Unread(), 0u) << c.name;
  }
}

TEST(MessageDialog, PrintsIconWordTextsAndCaptionsWithoutAccelerators) {
  ScriptedConsole console({"1"});
  testsupport::ScopedConsole guard(&console);
  MessageDialog dialog;
  dialog.Icon = MessageDialog::kIconStop;
  dialog.Message = "Internal Error";
  // Old-style CR breaks must not overwrite the line on a terminal.
  dialog.Explanation = "first\rsecond\r\nthird";
  dialog.ActionButton.Caption = "&Quit";
  dialog.CancelButton.Caption = "&Ignore";
  dialog.CancelButton.Visible = true;
  dialog.ShowModal();
  EXPECT_EQ(console.output,
            "\n[Stop] Internal Error\n"
            "\nfirst\nsecond\nthird\n\n"
            "  1) Quit\n"
            "  2) Ignore\n"
            "Your choice (1-2, Return = Quit): ");
}

TEST(MessageDialog, ControlCharactersFromOldNamesArePrintedVisibly) {
  // Set names come from the old database: an escape sequence or a bell in one
  // must not reach the terminal as a command. Tabs and line breaks stay.
  ScriptedConsole console({"1"});
  testsupport::ScopedConsole guard(&console);
  MessageDialog dialog;
  dialog.Message = "Import\x07";
  dialog.Explanation = "\x1b[31mRed\x1b[0m (from Kepla 4)\nTab\there\x7f\x01 caf\xc3\xa9";
  dialog.ShowModal();
  EXPECT_EQ(console.output,
            "\nImport^G\n"
            "\n^[[31mRed^[[0m (from Kepla 4)\nTab\there^?^A caf\xc3\xa9\n\n"
            "  1) OK\n"
            "Your choice (1, Return = OK): ");
}

TEST(MessageDialog, IconWordsAndDefaults) {
  const std::pair<int, std::string> cases[] = {
      {MessageDialog::kIconNote, "[Note] M\n"},
      {MessageDialog::kIconCaution, "[Caution] M\n"},
      {MessageDialog::kIconQuestion, "[Question] M\n"},
      {MessageDialog::kIconDefault, "\nM\n"},
  };
  for (const auto& [icon, expected] : cases) {
    ScriptedConsole console({""});
    testsupport::ScopedConsole guard(&console);
    MessageDialog dialog;
    dialog.Icon = icon;
    dialog.Message = "M";
    dialog.ShowModal();
    EXPECT_NE(console.output.find(expected), std::string::npos) << icon << ": " << console.output;
    // Only the always-present action button, with the default caption.
    EXPECT_NE(console.output.find("  1) OK\nYour choice (1, Return = OK): "), std::string::npos) << icon;
    EXPECT_EQ(console.output.find("2)"), std::string::npos) << icon;
  }
}

TEST(MessageDialog, WithinAnOwnerShowsTheOwnerFirst) {
  ScriptedConsole console({"1"});
  testsupport::ScopedConsole guard(&console);
  Window owner;
  MessageDialog dialog;
  EXPECT_EQ(dialog.ShowModalWithin(owner), &dialog.ActionButton);
  EXPECT_TRUE(owner.Visible);
}

TEST(MessageDialog, CaptionAccelerators) {
  // An "&" marks the next character; with nothing after it there is nothing to
  // mark, so it is shown.
  const std::pair<std::string, std::string> cases[] = {
      {"&Quit", "Quit"}, {"Cu&t", "Cut"}, {"Select &All", "Select All"}, {"A && B", "A & B"},
      {"&", "&"},        {"&&", "&"},     {"Save &", "Save &"},         {"&&&", "&&"},
      {"-", "-"},        {"", ""},
  };
  for (const auto& [caption, shown] : cases) EXPECT_EQ(CaptionWithoutAccelerator(caption), shown) << caption;
}

TEST(MessageDialog, CaptionMnemonicsForWindows) {
  const std::pair<std::string, std::string> cases[] = {
      {"&Quit", "_Quit"}, {"Move to Trash", "Move to Trash"}, {"A && B", "A & B"}, {"&", "&"},
      {"Save &", "Save &"}, {"snake_case", "snake__case"},     {"&_x", "__x"},     {"", ""},
  };
  for (const auto& [caption, label] : cases) EXPECT_EQ(Dialogs::CaptionAsMnemonic(caption), label) << caption;
}

TEST(DialogForm, WindowsAreTriedOnlyWhenAskedForOrWithoutATerminalOnADisplay) {
  struct Case {
    const char* name;
    DialogForm request;
    bool inputIsTerminal, displayNamed, tried;
  };
  const Case cases[] = {
      {"piped input on a display", DialogForm::kAutomatic, false, true, true},
      {"terminal input on a display", DialogForm::kAutomatic, true, true, false},
      {"piped input without a display", DialogForm::kAutomatic, false, false, false},
      {"windows asked for", DialogForm::kWindow, true, false, true},
      {"terminal asked for", DialogForm::kTerminal, false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dialogs::ShouldTryWindows(c.request, c.inputIsTerminal, c.displayNamed), c.tried) << c.name;
  }
}

TEST(DialogForm, AnInstalledConsoleKeepsTheTerminal) {
  ScriptedConsole console;
  testsupport::ScopedConsole guard(&console);
  RequestDialogForm(DialogForm::kWindow);
  EXPECT_FALSE(DialogsInWindows());
  RequestDialogForm(DialogForm::kAutomatic);
}

}  // namespace
