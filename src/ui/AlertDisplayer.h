// Shows an alert of the catalogue through the system's standard alert.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/Text.h"
#include "ui/Alert.h"

namespace AlertDisplayer {

// Shows the alert modally and sets itemHit to the pressed button's number.
// Raises NilObjectException for no alert, OutOfMemoryException when a block
// cannot be had, and a plain RuntimeException when the system alert fails
// (itemHit then keeps its value).
void DisplayAlert(const AlertPtr& alert, int32_t& itemHit);
// The same, without the button number.
void DisplayAlert(const AlertPtr& alert);
// Replaces the buffer with a 256-byte caption block: the length byte, then
// the text's bytes (at most 255 of them).
void SetPascalString(const String& text, std::vector<unsigned char>& buffer);

}  // namespace AlertDisplayer
