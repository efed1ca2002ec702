// The modal message dialog and the owner window it can be attached to, on the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A window that a dialog can be shown within. The program never shows one of
// its own; the terminal has nothing to draw.
class Window {
 public:
  void Show() { Visible = true; }
  bool Visible = false;
};

class MessageDialogButton {
 public:
  std::string Caption;
  bool Visible = false;
};

class MessageDialog {
 public:
  static constexpr int kIconDefault = -1;  // the dialog's own icon: no word printed
  static constexpr int kIconNote = 0;
  static constexpr int kIconCaution = 1;
  static constexpr int kIconStop = 2;
  static constexpr int kIconQuestion = 3;

  MessageDialog();

  int Icon = kIconDefault;
  std::string Title;
  std::string Message;
  std::string Explanation;
  // The explanation is a list, one item a line: a window shows each line whole on a row
  // of a list that scrolls. The terminal prints it as it prints any explanation.
  bool ExplanationIsList = false;
  // The action button is always shown and is the default button.
  MessageDialogButton ActionButton;
  MessageDialogButton CancelButton;
  MessageDialogButton AlternateButton;

  // Prints the dialog and reads one answer line: a button's number presses it,
  // an empty line presses the action button, end of input presses none
  // (nullptr). Anything else asks again.
  MessageDialogButton* ShowModal();
  // Shows the owner first, then the dialog as its sheet.
  MessageDialogButton* ShowModalWithin(Window& owner);
};

// The plain modal message box: prints the text and waits for a line or end of
// input; in the window form a window with one button.
void MsgBox(const std::string& text);

// A caption as shown: "&" marks the next character as the accelerator and is
// dropped, "&&" shows one "&", and a final "&" (nothing to mark) is shown.
std::string CaptionWithoutAccelerator(const std::string& caption);

namespace Dialogs {

// What a terminal dialog prints: an optional title, the icon word (none for
// the default icon), the two texts and the numbered button captions.
struct TerminalChoice {
  std::string title;
  const char* iconWord = nullptr;
  std::string message;
  std::string explanation;
  bool explanationIsList = false;     // one item a line, shown as a list in a window
  std::vector<std::string> captions;  // as given; accelerators are dropped when printed
  size_t defaultIndex = 0;            // the button that an empty line presses
  std::optional<size_t> cancelIndex;  // the button that Escape presses in a window
};

// Asks in the chosen form: a window on the desktop or the terminal.
std::optional<size_t> AskUser(const TerminalChoice& choice);

// Text for display: CR and CR LF breaks become LF, tab stays, every other
// control character and every byte that is not valid UTF-8 is shown in its
// visible form (see VisibleText).
std::string DisplayLines(const std::string& text);

// Prints the choice and reads answer lines until one names a button by its
// number (1 for the first caption) or is empty. Returns the button's index;
// none at end of input. Anything else prints a hint and asks again.
std::optional<size_t> AskOnTerminal(const TerminalChoice& choice);

}  // namespace Dialogs
