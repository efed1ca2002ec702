// The message dialog: on the terminal numbered buttons and one answer line, or a window.
#include "platform/dialogs/MessageDialog.h"

#include <vector>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/DialogForm.h"
#include "platform/text/Strings.h"
#include "platform/text/Text.h"

namespace {

// Maps the dialog's icon constant to the word printed in brackets; kIconDefault or any other value
// gives null, so no word is printed.
const char* IconWord(int icon) {
  switch (icon) {
    case MessageDialog::kIconNote: return "Note";
    case MessageDialog::kIconCaution: return "Caution";
    case MessageDialog::kIconStop: return "Stop";
    case MessageDialog::kIconQuestion: return "Question";
    default: return nullptr;
  }
}

}  // namespace

// On "&" with a character after it, the "&" is skipped and that next character is copied as is, so
// "&&" yields one "&". Example: "Don&&t &Save" gives "Don&t Save".
std::string CaptionWithoutAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // A final "&" has nothing to mark and is shown; "&&" shows one "&".
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
    }
    out += caption[i];
  }
  return out;
}

// Only the action button starts visible; the cancel and alternate buttons have captions ready but
// stay hidden until the caller sets Visible.
MessageDialog::MessageDialog() {
  ActionButton.Caption = "OK";
  ActionButton.Visible = true;
  CancelButton.Caption = "Cancel";
  AlternateButton.Caption = "Don't Save";
}

MessageDialogButton* MessageDialog::ShowModal() {
  // The action button is always offered, as the dialog always draws it.
  std::vector<MessageDialogButton*> buttons{&ActionButton};
  if (CancelButton.Visible) buttons.push_back(&CancelButton);
  if (AlternateButton.Visible) buttons.push_back(&AlternateButton);

  Dialogs::TerminalChoice choice;
  choice.title = Title;
  choice.iconWord = IconWord(Icon);
  choice.message = Message;
  choice.explanation = Explanation;
  choice.explanationIsList = ExplanationIsList;
  for (const MessageDialogButton* button : buttons) choice.captions.push_back(button->Caption);
  choice.defaultIndex = 0;
  // Cancel is pushed right after the action button, so whenever it is visible it sits at index 1,
  // and the alternate button then takes index 2.
  if (CancelButton.Visible) choice.cancelIndex = 1;
  const std::optional<size_t> pressed = Dialogs::AskUser(choice);
  // A missing index (end of input, or a window closed with no button) becomes nullptr.
  return pressed ? buttons[*pressed] : nullptr;
}

MessageDialogButton* MessageDialog::ShowModalWithin(Window& owner) {
  // The owner only gets its Visible flag set; the dialog is then asked exactly as ShowModal asks
  // it.
  owner.Show();
  return ShowModal();
}

namespace Dialogs {

// The program's own line breaks (LF, and old-style CR) stay line breaks; anything
// else that would act on a terminal is shown in its visible form.
std::string DisplayLines(const std::string& text) { return VisibleText(text, LineBreaks::kLayout); }

std::optional<size_t> AskUser(const TerminalChoice& choice) {
  // The form is chosen anew on each call.
  return DialogsInWindows() ? AskInWindow(choice) : AskOnTerminal(choice);
}

}  // namespace Dialogs

void MsgBox(const std::string& text) {
  if (DialogsInWindows()) {
    Dialogs::MessageBoxInWindow(text);
    return;
  }
  Console& console = TheConsole();
  // On the terminal any line, or end of input, ends the wait; the line read is discarded.
  console.Write("\n" + text + "\n\nPress Return to continue: ");
  std::string ignored;
  console.ReadLine(ignored);
}

namespace Dialogs {

std::optional<size_t> AskOnTerminal(const TerminalChoice& choice) {
  const size_t count = choice.captions.size();
  std::string text = "\n";
  if (!choice.title.empty()) text += "== " + DisplayLines(choice.title) + " ==\n";
  std::string heading = DisplayLines(choice.message);
  // The icon word goes before the message, or stands alone when the message is empty, e.g. "[Stop]
  // Disk full".
  if (choice.iconWord) {
    const std::string word = std::string("[") + choice.iconWord + "]";
    heading = heading.empty() ? word : word + " " + heading;
  }
  if (!heading.empty()) text += heading + "\n";
  if (!choice.explanation.empty()) text += "\n" + DisplayLines(choice.explanation) + "\n";
  text += "\n";
  for (size_t i = 0; i < count; ++i) {
    text += "  " + std::to_string(i + 1) + ") " + CaptionWithoutAccelerator(choice.captions[i]) + "\n";
  }
  // The range reads "1" for one button and "1-3" for three. A default index past the captions
  // leaves the default caption empty, and an empty line is then not accepted.
  const std::string range = count == 1 ? "1" : "1-" + std::to_string(count);
  const std::string defaultCaption =
      choice.defaultIndex < count ? CaptionWithoutAccelerator(choice.captions[choice.defaultIndex]) : std::string();
  const std::string prompt = "Your choice (" + range + ", Return = " + defaultCaption + "): ";

  Console& console = TheConsole();
  console.Write(text + prompt);
  for (;;) {
    std::string line;
    // End of input ends the dialog with no button; the newline makes later output start on a fresh
    // line.
    if (!console.ReadLine(line)) {
      console.Write("\n");
      return std::nullopt;
    }
    const std::string answer = Strings::Trim(line);
    if (answer.empty() && choice.defaultIndex < count) return choice.defaultIndex;
    // Only one or two digits are parsed, so stoul never sees long, signed or mixed input. With
    // three buttons "2" returns index 1, while "0", "7" or "x" fall through to the hint.
    if (!answer.empty() && answer.size() <= 2 && answer.find_first_not_of("0123456789") == std::string::npos) {
      const size_t number = std::stoul(answer);
      if (number >= 1 && number <= count) return number - 1;
    }
    const std::string hint =
        count == 1 ? std::string("Please type 1") : "Please type a number from 1 to " + std::to_string(count);
    console.Write(hint + " or press Return.\n" + prompt);
  }
}

}  // namespace Dialogs
