// The terminal message dialog: numbered buttons, answers, and what it prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/DialogForm.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/dialogs/ShownName.h"
#include "platform/dialogs/WindowWatch.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "support/Guards.h"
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

// A long name is shown as its beginning, "…" and its end, 100 characters in all; the cut
// moves off an escape or a UTF-8 character rather than split it.
TEST(ShownName, LongNamesAreShortenedWithoutSplittingACharacter) {
  const std::string e = "\xC3\xA9";   // one character, two bytes
  const std::string cjk = "\xE6\xBC\xA2";  // one character, three bytes
  auto times = [](const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* name;
    std::string visible;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"100 characters stay whole", std::string(100, 'a'), std::string(100, 'a')},
      {"100 two-byte characters stay whole", times(e, 100), times(e, 100)},
      {"101 characters", std::string(101, 'a'), std::string(60, 'a') + ellipsis + std::string(39, 'a')},
      {"two-byte characters", times(e, 150), times(e, 60) + ellipsis + times(e, 39)},
      {"three-byte characters", std::string(59, 'a') + times(cjk, 100), std::string(59, 'a') + cjk + ellipsis + times(cjk, 39)},
      {"an escape across the head's end", std::string(58, 'a') + "\\u{202E}" + std::string(100, 'b'),
       std::string(58, 'a') + ellipsis + std::string(39, 'b')},
      {"a byte escape across the head's end", std::string(57, 'a') + "\\xE9" + std::string(100, 'b'),
       std::string(57, 'a') + ellipsis + std::string(39, 'b')},
      {"a caret pair across the tail's start", std::string(100, 'a') + "^[" + std::string(38, 'b'),
       std::string(60, 'a') + ellipsis + std::string(38, 'b')},
      {"escapes kept whole inside the tail", std::string(100, 'a') + "\\u{9B}^?" + std::string(31, 'b'),
       std::string(60, 'a') + ellipsis + "\\u{9B}^?" + std::string(31, 'b')},
      {"the program's suffix stays in view", std::string(100000, 'W') + " (from Kepla 4)",
       std::string(60, 'W') + ellipsis + std::string(24, 'W') + " (from Kepla 4)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dialogs::ShownName(c.visible), c.shown) << c.name;
  }
}

// The cut falls between characters as a person sees them: an accent stays on its letter
// rather than land on the "…", and flags and emoji sequences are kept whole or left out.
TEST(ShownName, EachSideKeepsWholeCharactersAsAPersonSeesThem) {
  const std::string a(100, 'a');
  const std::string b(100, 'b');
  const std::string accent = "\xCC\x81";                    // U+0301, after the letter it sits on
  const std::string france = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string ellipsis = "\xE2\x80\xA6";
  auto times = [](const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* name;
    std::string visible;
    std::string shown;
  };
  const Case cases[] = {
      {"an accent after the head's last letter", a.substr(0, 59) + "e" + accent + b,
       a.substr(0, 59) + ellipsis + b.substr(0, 39)},
      {"an accent at the tail's start", a + "e" + accent + b.substr(0, 38), a.substr(0, 60) + ellipsis + b.substr(0, 38)},
      {"flags across both cuts", "x" + times(france, 80), "x" + times(france, 29) + ellipsis + times(france, 19)},
      {"a family across the tail's start", a + family + b.substr(0, 37), a.substr(0, 60) + ellipsis + b.substr(0, 37)},
      {"a family across the head's end", a.substr(0, 58) + family + b, a.substr(0, 58) + ellipsis + b.substr(0, 39)},
      {"an accent after an escape", a.substr(0, 56) + "\\xE9" + accent + b, a.substr(0, 56) + ellipsis + b.substr(0, 39)},
      {"a cluster longer than a side", std::string("xe") + times(accent, 150) + "y", "x" + ellipsis + "y"},
      {"whole clusters fill the sides", times("e" + accent, 100),
       times("e" + accent, 30) + ellipsis + times("e" + accent, 19)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dialogs::ShownName(c.visible), c.shown) << c.name;
  }
}

// A signal that lands after the terminal's last look at the pending flag, just before
// it blocks for a line, still ends the wait at once rather than at the next input.
TEST(TerminalConsole, SignalJustBeforeTheWaitEndsIt) {
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const int savedStdin = ::dup(STDIN_FILENO);
  ASSERT_GE(savedStdin, 0);
  ASSERT_EQ(::dup2(input[0], STDIN_FILENO), STDIN_FILENO);
  struct sigaction previous {};
  sigaction(SIGTERM, nullptr, &previous);
  ResetQuit();
  InstallQuitSignals();

  // Without the wake, only input ends the wait: it comes late, so a test of the old way ends.
  std::atomic<bool> answered{false};
  std::promise<void> finished;
  std::thread late([&, done = finished.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
    answered = true;
    const char line[] = "1\n";
    EXPECT_EQ(::write(input[1], line, 2), 2);
  });
  bool ended = false;
  {
    testsupport::ScopedBeforeWait hook([] { ::raise(SIGTERM); });
    std::string line;
    try {
      TheConsole().ReadLine(line);
    } catch (const EndException&) {
      ended = true;
    }
  }
  finished.set_value();
  late.join();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(answered) << "the wait ended only with the next input";
  EXPECT_EQ(QuitExitCode(), 128 + SIGTERM);

  gPendingQuitSignal = 0;
  ResetQuit();
  sigaction(SIGTERM, &previous, nullptr);
  ::dup2(savedStdin, STDIN_FILENO);
  ::close(savedStdin);
  ::close(input[0]);
  ::close(input[1]);
}

}  // namespace

// A window the window system is still laying out never turns the loop where it looks for a
// signal: the watch beside it ends the run after its grace, with the work the unwinding
// would have done (starting again what the run quit) and the signal's exit code. A window
// that closes itself within the grace leaves the signal to the main thread, as before.
struct WatchCase {
  const char* name;
  std::chrono::milliseconds windowBusyFor;  // how long the "window" keeps the main thread
  int exitCode;                             // 128 + SIGTERM: ended by the watch; 7: by the main thread
  const char* said;                         // what the kept work or the main thread wrote
};

void PrintTo(const WatchCase& row, std::ostream* os) { *os << row.name; }

class WindowWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WindowWatchTest, EndsTheRunOnlyWhenTheWindowCannot) {
  const WatchCase& row = GetParam();
  EXPECT_EXIT(
      {
        ResetQuit();
        gPendingQuitSignal = 0;
        InstallQuitSignals();
        WorkBeforeEndAtOnce work([] { std::fputs("started again\n", stderr); });
        {
          Dialogs::WindowWatch watch;
          ::raise(SIGTERM);
          std::this_thread::sleep_for(row.windowBusyFor);
        }
        try {
          QuitOnPendingSignal();
        } catch (const EndException&) {
          std::fputs("unwound\n", stderr);
          std::fflush(stderr);
          std::_Exit(7);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(row.exitCode), row.said);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowWatchTest,
                         ::testing::Values(WatchCase{"BusyLayingOut", std::chrono::seconds(20), 128 + SIGTERM,
                                                     "started again"},
                                           WatchCase{"ClosesInTime", std::chrono::milliseconds(100), 7, "unwound"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Once the main thread has taken the signal the watch leaves it alone, and the other way round.
TEST(EndAtOnce, OnlyOneThreadTakesTheSignal) {
  EXPECT_EXIT(
      {
        ResetQuit();
        gPendingQuitSignal = SIGTERM;
        try {
          QuitOnPendingSignal();
        } catch (const EndException&) {
        }
        EndAtOnceOnPendingSignal();  // the main thread took it: returns
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        ResetQuit();
        gPendingQuitSignal = SIGHUP;
        WorkBeforeEndAtOnce work([] { std::fputs("kept work\n", stderr); });
        EndAtOnceOnPendingSignal();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "kept work");
}
