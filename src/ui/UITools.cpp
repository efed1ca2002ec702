// Builds the platform dialog from plain strings and turns the pressed button into a number.
#include "ui/UITools.h"

#include "platform/MessageDialog.h"

namespace UITools {

namespace {

// Captions are UTF-8; their length counts characters, not bytes.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

int32_t ShowMessageDialog(Window* owner, const std::string& icon, const std::string& actionCaption,
                          const std::string& cancelCaption, const std::string& alternateCaption,
                          const std::string& message, const std::string& explanation) {
  MessageDialog dialog;
  if (icon == "ask") {
    dialog.Icon = MessageDialog::kIconQuestion;
  } else if (icon == "note") {
    dialog.Icon = MessageDialog::kIconNote;
  } else if (icon == "stop") {
    dialog.Icon = MessageDialog::kIconStop;
  }

  if (CharacterCount(actionCaption) > 1) dialog.ActionButton.Caption = actionCaption;

  dialog.CancelButton.Visible = !cancelCaption.empty();
  if (CharacterCount(cancelCaption) > 1) {
    dialog.CancelButton.Caption = cancelCaption;
  } else if (!cancelCaption.empty()) {
    dialog.CancelButton.Caption = "Cancel";
  }

  dialog.AlternateButton.Visible = !alternateCaption.empty();
  if (!alternateCaption.empty()) dialog.AlternateButton.Caption = alternateCaption;

  dialog.Message = message;
  dialog.Explanation = explanation;

  MessageDialogButton* pressed = nullptr;
  if (owner) {
    pressed = dialog.ShowModalWithin(*owner);
  } else {
    pressed = dialog.ShowModal();
  }

  if (pressed == &dialog.ActionButton) return 1;
  if (pressed == &dialog.CancelButton) return 2;
  if (pressed == &dialog.AlternateButton) return 3;
  return 0;
}

}  // namespace UITools
