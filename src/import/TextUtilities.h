// Byte-order fix-up for UTF-16 text written on big-endian machines.
#pragma once

#include <string>

#include "platform/text/Text.h"

namespace TextUtilities {

// The text with the two bytes of every 16-bit unit exchanged, tagged UTF-16
// whatever its tag was. A final odd byte stays as it is.
String SwitchUTF16TextEndianness(const String& text);
// The same exchange done on the bytes where they stand.
void SwapUTF16UnitsInPlace(std::string& bytes);

}  // namespace TextUtilities
