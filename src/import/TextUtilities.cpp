// UTF-16 byte-order fix-up.
#include "import/TextUtilities.h"

#include <utility>

namespace TextUtilities {

String SwitchUTF16TextEndianness(const String& text) {
  std::string bytes = text.Bytes();
  SwapUTF16UnitsInPlace(bytes);
  return String(std::move(bytes), Encodings::UTF16());
}

void SwapUTF16UnitsInPlace(std::string& bytes) {
  // Pairs are swapped only while both bytes exist: five bytes swap 0 with 1 and 2 with 3, and byte
  // 4 stays as it is.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace TextUtilities
