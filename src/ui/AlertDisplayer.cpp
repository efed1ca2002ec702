// Fills the standard alert's parameter block from an Alert and shows it.
#include "ui/AlertDisplayer.h"

#include <algorithm>
#include <new>

#include "platform/dialogs/StandardAlert.h"
#include "platform/runtime/RuntimeException.h"

namespace AlertDisplayer {

namespace {

// A caption field: the system's default caption for an empty text, else a
// block kept alive in storage until the alert returns.
const unsigned char* CaptionField(const String& text, std::vector<unsigned char>& storage) {
  // An empty text uses the system's default caption, and storage is left untouched.
  if (text.IsEmpty()) return kAlertDefaultCaption;
  SetPascalString(text, storage);
  // The pointer stays valid only as long as storage is neither changed nor destroyed.
  return storage.data();
}

}  // namespace

void SetPascalString(const String& text, std::vector<unsigned char>& buffer) {
  try {
    std::vector<unsigned char> block(256, 0);
    // The length byte holds at most 255, so a 300-byte text is cut to its first 255 bytes.
    const size_t length = std::min<size_t>(text.LenB(), 255);
    block[0] = static_cast<unsigned char>(length);
    std::copy_n(text.Bytes().begin(), length, block.begin() + 1);
    // The buffer is replaced only after the whole block is built, so a failure leaves the old
    // contents in place.
    buffer.swap(block);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryException();
  }
}

void DisplayAlert(const AlertPtr& alert, int32_t& itemHit) {
  if (!alert) throw NilObjectException();
  try {
    AlertStdAlertParamRec param;
    // These blocks are declared here so that every pointer put into param stays valid until
    // StandardAlert returns.
    std::vector<unsigned char> defaultCaption, cancelCaption, otherCaption, errorText, explanationText;
    param.movable = alert->IsMovable ? 1 : 0;
    param.helpButton = alert->HasHelpButton ? 1 : 0;
    param.filterProc = nullptr;
    param.defaultText = CaptionField(alert->DefaultButtonText, defaultCaption);
    // Without a cancel button the field is null, whatever CancelButtonText holds.
    param.cancelText = alert->HasCancelButton ? CaptionField(alert->CancelButtonText, cancelCaption) : nullptr;
    param.otherText = alert->HasOtherButton ? CaptionField(alert->OtherButtonText, otherCaption) : nullptr;
    param.defaultButton = static_cast<int16_t>(alert->DefaultButtonID);
    param.cancelButton = static_cast<int16_t>(alert->CancelButtonID);
    param.position = static_cast<uint16_t>(alert->WindowPosition);
    int16_t hit = 0;
    SetPascalString(alert->ErrorText, errorText);
    SetPascalString(alert->ExplanationText, explanationText);
    const OSErr result = StandardAlert(static_cast<int16_t>(alert->AlertType), errorText.data(),
                                       explanationText.data(), &param, &hit);
    // A failing system alert throws before itemHit is written.
    if (result != noErr) throw RuntimeException();
    itemHit = hit;
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryException();
  }
}

void DisplayAlert(const AlertPtr& alert) {
  int32_t itemHit = 0;
  DisplayAlert(alert, itemHit);
}

}  // namespace AlertDisplayer
