// Builds the platform dialog from plain strings and turns the pressed button into a number.
#include "ui/UITools.h"

#include "platform/dialogs/MessageDialog.h"
#include "platform/runtime/RuntimeException.h"

namespace UITools {

namespace {

// A caption counts characters of its own encoding; untagged captions are the
// program's own UTF-8 text.
size_t CharacterCount(const String& text) {
  return text.Encoding() ? text.Length() : text.DefineEncoding(Encodings::UTF8()).Length();
}

// The dialog shows UTF-8. Bytes that do not convert are shown as they are.
std::string Shown(const String& text) {
  if (!text.Encoding() || text.Encoding()->InternetName() == "UTF-8") return text.Bytes();
  try {
    return text.ConvertEncoding(Encodings::UTF8()).Bytes();
  } catch (const RuntimeException&) {
    return text.Bytes();
  }
}

}  // namespace

int32_t ShowMessageDialog(Window* owner, const std::string& icon, const String& actionCaption,
                          const String& cancelCaption, const String& alternateCaption,
                          const std::string& message, const std::string& explanation, Explanation form) {
  MessageDialog dialog;
  if (icon == "ask") {
    dialog.Icon = MessageDialog::kIconQuestion;
  } else if (icon == "note") {
    dialog.Icon = MessageDialog::kIconNote;
  } else if (icon == "stop") {
    dialog.Icon = MessageDialog::kIconStop;
  }

  if (CharacterCount(actionCaption) > 1) dialog.ActionButton.Caption = Shown(actionCaption);

  dialog.CancelButton.Visible = !cancelCaption.IsEmpty();
  if (CharacterCount(cancelCaption) > 1) {
    dialog.CancelButton.Caption = Shown(cancelCaption);
  } else if (!cancelCaption.IsEmpty()) {
    dialog.CancelButton.Caption = "Cancel";
  }

  dialog.AlternateButton.Visible = !alternateCaption.IsEmpty();
  if (!alternateCaption.IsEmpty()) dialog.AlternateButton.Caption = Shown(alternateCaption);

  dialog.Message = message;
  dialog.Explanation = explanation;
  dialog.ExplanationIsList = form == Explanation::kList;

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
