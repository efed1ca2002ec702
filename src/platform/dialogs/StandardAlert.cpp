// The standard alert: icon word, both texts, numbered buttons, shown as the message dialog is shown.
#include "platform/dialogs/StandardAlert.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/MessageDialog.h"

namespace {

constexpr OSErr kParamErr = -50;

StandardAlertProc& InstalledProc() {
  static StandardAlertProc proc;
  return proc;
}

std::string FromPascal(const unsigned char* text) {
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The plain alert has no icon, so it prints no word.
const char* IconWord(int16_t alertType) {
  switch (alertType) {
    case kAlertStopAlert: return "Stop";
    case kAlertNoteAlert: return "Note";
    case kAlertCautionAlert: return "Caution";
    default: return nullptr;
  }
}

std::string Caption(const unsigned char* field, const char* systemDefault) {
  if (field == kAlertDefaultCaption) return systemDefault;
  return FromPascal(field);
}

// Laid out and answered like the message dialog: buttons are numbered on the
// screen in the order shown, and the reported number is the alert's own.
OSErr TerminalAlert(int16_t alertType, const unsigned char* error, const unsigned char* explanation,
                    const AlertStdAlertParamRec* param, int16_t* outItemHit) {
  if (!error || !outItemHit) return kParamErr;
  AlertStdAlertParamRec defaults;
  defaults.defaultText = kAlertDefaultCaption;
  defaults.defaultButton = kAlertStdAlertOKButton;
  const AlertStdAlertParamRec& p = param ? *param : defaults;

  Dialogs::TerminalChoice choice;
  std::vector<int16_t> numbers;
  auto add = [&](int16_t number, std::string caption) {
    numbers.push_back(number);
    choice.captions.push_back(std::move(caption));
  };
  // The OK button always exists.
  add(kAlertStdAlertOKButton, Caption(p.defaultText ? p.defaultText : kAlertDefaultCaption, "OK"));
  if (p.cancelText) add(kAlertStdAlertCancelButton, Caption(p.cancelText, "Cancel"));
  if (p.otherText) add(kAlertStdAlertOtherButton, Caption(p.otherText, "Don't Save"));
  if (p.helpButton) add(kAlertStdAlertHelpButton, "Help");
  // A default number that names no shown button leaves Return on OK.
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] == p.defaultButton) choice.defaultIndex = i;
    if (numbers[i] == p.cancelButton) choice.cancelIndex = i;
  }

  choice.iconWord = IconWord(alertType);
  choice.message = FromPascal(error);
  choice.explanation = FromPascal(explanation);
  const std::optional<size_t> pressed = Dialogs::AskUser(choice);
  *outItemHit = pressed ? numbers[*pressed] : 0;
  return noErr;
}

}  // namespace

OSErr StandardAlert(int16_t alertType, const unsigned char* error, const unsigned char* explanation,
                    const AlertStdAlertParamRec* param, int16_t* outItemHit) {
  if (InstalledProc()) return InstalledProc()(alertType, error, explanation, param, outItemHit);
  return TerminalAlert(alertType, error, explanation, param, outItemHit);
}

StandardAlertProc SetStandardAlertProc(StandardAlertProc proc) {
  return std::exchange(InstalledProc(), std::move(proc));
}
