// Four-character type codes as text and as numbers.
#pragma once

#include <cstdint>

#include "platform/text/Text.h"

namespace OSTypeUtilities {

// The number of a code's text; 0 (no code) unless the text is exactly four
// characters long (characters under its tag, not bytes).
int32_t OSType(const String& text);

// The four-character text of a code number.
String OSType(int32_t code);

}  // namespace OSTypeUtilities
