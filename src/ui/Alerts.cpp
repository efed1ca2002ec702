// The alert definitions, exactly as the user sees them.
#include "ui/Alerts.h"

#include "ui/Support.h"

namespace {

// Every alert built here is movable, has no other or help button, uses button 1 as default and the
// default position; only the texts and the cancel button vary.
AlertPtr MakeAlert(int32_t type, const String& errorText, const String& explanation, const String& defaultCaption,
                   bool hasCancel, const String& cancelCaption, int32_t cancelID) {
  auto alert = std::make_shared<Alert>();
  alert->AlertType = type;
  alert->ErrorText = errorText;
  alert->ExplanationText = explanation;
  alert->IsMovable = true;
  alert->HasCancelButton = hasCancel;
  alert->HasOtherButton = false;
  alert->HasHelpButton = false;
  alert->DefaultButtonText = defaultCaption;
  // The caption is stored even without a cancel button; the displayer ignores it then.
  alert->CancelButtonText = cancelCaption;
  alert->OtherButtonText = String();
  alert->DefaultButtonID = 1;
  alert->CancelButtonID = cancelID;
  alert->WindowPosition = 0;
  return alert;
}

}  // namespace

// A function-local static, built on the first call; C++ makes its initialization happen only once
// even when threads race.
Alerts& Alerts::Instance() {
  static Alerts catalogue;
  return catalogue;
}

Alerts::Alerts() {
  Layout();
  CreateControls();
}

void Alerts::Layout() {
  title_ = "Alerts";
  width_ = 300;
  height_ = 300;
  visible_ = false;
}

void Alerts::CreateControls() {
  // Cancel ID 2 makes the second button the cancel button: "Quit Other Copy" is the default and
  // "Quit This Copy" cancels.
  multipleInstancesOpenAlert_ =
      MakeAlert(0, "It appears as though you already have another copy of Kepla open.",
                "Only one copy of Kepla may be open at a time.", "Quit Other Copy", true, "Quit This Copy", 2);
  newerVersionHasBeenUsedAlert_ = MakeAlert(
      2,
      "It appears as though this is an older version of Kepla than you have previously used. Do you want to "
      "continue opening this older version?",
      "If you continue, you may experience problems.", "Quit", true, "Continue", 2);
  cantOpenDatabaseAlert_ = MakeAlert(0, "Kepla couldn't open the clips database.",
                                     "Please make sure another copy of Kepla isn't already open.", "Quit", false,
                                     String(), 0);
  // An empty default caption gives the system's default caption when the alert is shown.
  clippingSetsFileBackupAlert_ = MakeAlert(
      1, "Your existing clips have been updated for use with this version of Kepla.",
      "A backup copy of the older clips named \"Kepla Clippings (backup)\" was put in the Trash.", String(), false,
      String(), 0);
  // The "\r\r" puts a blank line between the two sentences; the explanation is empty.
  systemVersionTooOldAlert_ =
      MakeAlert(0,
                std::string("Kepla requires Mac OS X v10.5 or later.\r\rPlease contact us at ") +
                    kSupportEmailAddress + " if you need Kepla for an older OS X version.",
                String(), "Quit", false, String(), 0);

  miscellaneousLabel_ = std::make_shared<Label>();
  miscellaneousLabel_->TextUnit = 0;
  miscellaneousLabel_->TextSize = 12;
  miscellaneousLabel_->Text = "Miscellaneous:";
  miscellaneousLabel_->Left = 20;
  miscellaneousLabel_->Top = 14;
  miscellaneousLabel_->Width = 160;
  miscellaneousLabel_->Height = 20;
  miscellaneousLabel_->TextFont = "System";
  miscellaneousLabel_->Visible = true;
  miscellaneousLabel_->Enabled = true;
}
