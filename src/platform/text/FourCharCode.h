// Conversions between a four-character code's text and its 32-bit number.
#pragma once

#include <cstdint>

#include "platform/text/Text.h"

// The first character goes into the most significant byte. Codes are Mac Roman
// characters, so tagged text is re-coded into Mac Roman first (raw bytes when it
// cannot be); text shorter than four bytes is padded with zero bytes, and bytes
// past the fourth are ignored.
int32_t OSTypeFromStringMBS(const String& text);

// The four bytes of the code, most significant first, tagged Mac Roman.
// Every number has a text, 0 included (four NUL bytes).
String StringFromOSTypeMBS(int32_t code);
