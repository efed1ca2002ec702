// Terminal standard alert: icon word, both texts, numbered buttons.
#include "platform/StandardAlert.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/Console.h"

namespace {

// The Carbon parameter-error code, returned when the error text or the result pointer is missing.
constexpr OSErr kParamErr = -50;

StandardAlertProc& InstalledProc() {
  // Empty until SetStandardAlertProc installs a proc; being a function-local static, it exists
  // before first use.
  static StandardAlertProc proc;
  return proc;
}

std::string FromPascal(const unsigned char* text) {
  if (!text) return std::string();
  // In a Pascal string, the first byte is the length (0 to 255) and that many bytes follow. Null
  // gives an empty string.
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Carriage returns break lines on the classic system; the terminal wants LF.
std::string ForTerminal(std::string text) {
  // For example, "a\r\nb\rc" becomes "a\nb\nc": a CR before an LF is dropped, and a lone CR
  // becomes an LF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        text.erase(i, 1);
      } else {
        text[i] = '\n';
      }
    }
  }
  return text;
}

const char* IconWord(int16_t alertType) {
  switch (alertType) {
    case kAlertStopAlert: return "Stop";
    case kAlertNoteAlert: return "Note";
    case kAlertCautionAlert: return "Caution";
    default: return "Alert";
  }
}

std::string Caption(const unsigned char* field, const char* systemDefault) {
  // The pointer is compared, not the text: only the kAlertDefaultCaption sentinel selects
  // systemDefault.
  if (field == kAlertDefaultCaption) return systemDefault;
  return FromPascal(field);
}

OSErr TerminalAlert(int16_t alertType, const unsigned char* error, const unsigned char* explanation,
                    const AlertStdAlertParamRec* param, int16_t* outItemHit) {
  if (!error || !outItemHit) return kParamErr;
  AlertStdAlertParamRec defaults;
  defaults.defaultText = kAlertDefaultCaption;
  defaults.defaultButton = kAlertStdAlertOKButton;
  // A null param behaves as an OK-only alert with OK as the default.
  const AlertStdAlertParamRec& p = param ? *param : defaults;

  struct Button {
    int16_t number;
    std::string caption;
  };
  std::vector<Button> buttons;
  // The OK button always exists.
  buttons.push_back({kAlertStdAlertOKButton,
                     Caption(p.defaultText ? p.defaultText : kAlertDefaultCaption, "OK")});
  if (p.cancelText) buttons.push_back({kAlertStdAlertCancelButton, Caption(p.cancelText, "Cancel")});
  if (p.otherText) buttons.push_back({kAlertStdAlertOtherButton, Caption(p.otherText, "Don't Save")});
  if (p.helpButton) buttons.push_back({kAlertStdAlertHelpButton, "Help"});
  // 0 means OK. A nonzero default is used as given, even when that button is not listed.
  const int16_t defaultButton = p.defaultButton != 0 ? p.defaultButton : kAlertStdAlertOKButton;

  std::string text = std::string(IconWord(alertType)) + ": " + ForTerminal(FromPascal(error)) + "\n";
  const std::string secondary = ForTerminal(FromPascal(explanation));
  if (!secondary.empty()) text += secondary + "\n";
  for (const Button& b : buttons) {
    text += "  " + std::to_string(b.number) + ") " + b.caption;
    if (b.number == defaultButton) text += " (default)";
    text += "\n";
  }
  Console& console = TheConsole();
  console.Write(text);
  for (;;) {
    console.Write("Button number, or Return for the default: ");
    std::string line;
    // End of input ends the alert with item 0 and noErr.
    if (!console.ReadLine(line)) {
      console.Write("\n");
      *outItemHit = 0;
      return noErr;
    }
    if (line.empty()) {
      *outItemHit = defaultButton;
      return noErr;
    }
    // Only the exact number text matches, so input such as " 1" or an unlisted number prompts
    // again.
    for (const Button& b : buttons) {
      if (line == std::to_string(b.number)) {
        *outItemHit = b.number;
        return noErr;
      }
    }
  }
}

}  // namespace

OSErr StandardAlert(int16_t alertType, const unsigned char* error, const unsigned char* explanation,
                    const AlertStdAlertParamRec* param, int16_t* outItemHit) {
  // An installed proc replaces the terminal alert entirely and gets the arguments unchecked.
  if (InstalledProc()) return InstalledProc()(alertType, error, explanation, param, outItemHit);
  return TerminalAlert(alertType, error, explanation, param, outItemHit);
}

StandardAlertProc SetStandardAlertProc(StandardAlertProc proc) {
  // The previous proc is returned; installing an empty proc restores the terminal alert.
  return std::exchange(InstalledProc(), std::move(proc));
}
