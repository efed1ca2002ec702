// Four-character type codes as text and as numbers.
#include "model/OSTypeUtilities.h"

#include "platform/text/FourCharCode.h"

namespace OSTypeUtilities {

int32_t OSType(const String& text) {
  if (text.IsEmpty()) return 0;
  if (text.Length() == 4) return OSTypeFromStringMBS(text);
  return 0;
}

String OSType(int32_t code) { return StringFromOSTypeMBS(code); }

}  // namespace OSTypeUtilities
