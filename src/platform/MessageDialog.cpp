// The message dialog on the terminal: numbered buttons, one answer line.
#include "platform/MessageDialog.h"

#include <vector>

#include "platform/Console.h"

namespace {

// Unknown icon values give none, and the heading then has no bracketed word.
const char* IconWord(int icon) {
  switch (icon) {
    case MessageDialog::kIconNote: return "Note";
    case MessageDialog::kIconCaution: return "Caution";
    case MessageDialog::kIconStop: return "Stop";
    case MessageDialog::kIconQuestion: return "Question";
    default: return nullptr;
  }
}

// Texts may carry old-style CR line breaks, which would overwrite the line on a terminal.
std::string TerminalLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone CR and a CR LF pair both become one LF: "a", CR, LF, "b" gives two lines, not three
    // with a blank between.
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

// A single & is dropped and && gives one &: "Don&&t &Save" becomes "Don&t Save", and a final & is
// dropped.
std::string CaptionWithoutAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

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
  // Numbering follows this order: with both optional buttons shown and default captions, the
  // choices read 1) OK, 2) Cancel, 3) Don't Save.
  if (AlternateButton.Visible) buttons.push_back(&AlternateButton);

  std::string text = "\n";
  if (!Title.empty()) text += "== " + TerminalLines(Title) + " ==\n";
  const char* word = IconWord(Icon);
  std::string heading = TerminalLines(Message);
  // With no message the icon word stands alone, as [Note]; with a message it comes first, followed
  // by a blank.
  if (word) heading = heading.empty() ? std::string("[") + word + "]" : std::string("[") + word + "] " + heading;
  if (!heading.empty()) text += heading + "\n";
  if (!Explanation.empty()) text += "\n" + TerminalLines(Explanation) + "\n";
  text += "\n";
  for (size_t i = 0; i < buttons.size(); ++i) {
    text += "  " + std::to_string(i + 1) + ") " + CaptionWithoutAccelerator(buttons[i]->Caption) + "\n";
  }
  // Three buttons give "1-3" and a prompt such as "Your choice (1-3, Return = OK): ".
  const std::string range = buttons.size() == 1 ? "1" : "1-" + std::to_string(buttons.size());
  const std::string prompt =
      "Your choice (" + range + ", Return = " + CaptionWithoutAccelerator(ActionButton.Caption) + "): ";

  Console& console = TheConsole();
  console.Write(text + prompt);
  for (;;) {
    std::string line;
    // End of input returns none, after a newline so later output starts on a fresh line.
    if (!console.ReadLine(line)) {
      console.Write("\n");
      return nullptr;
    }
    const std::string answer = Trimmed(line);
    if (answer.empty()) return &ActionButton;
    // At most two digits keeps stoul far from overflow; 0 and numbers above the button count fall
    // through to the hint, as does any other text.
    if (answer.size() <= 2 && answer.find_first_not_of("0123456789") == std::string::npos) {
      const size_t number = std::stoul(answer);
      if (number >= 1 && number <= buttons.size()) return buttons[number - 1];
    }
    const std::string hint = buttons.size() == 1
                                 ? std::string("Please type 1")
                                 : "Please type a number from 1 to " + std::to_string(buttons.size());
    console.Write(hint + " or press Return.\n" + prompt);
  }
}

// Shows the owner, then asks exactly as ShowModal does.
MessageDialogButton* MessageDialog::ShowModalWithin(Window& owner) {
  owner.Show();
  return ShowModal();
}
