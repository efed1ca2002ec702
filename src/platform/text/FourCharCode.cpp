// Four-character code conversions.
#include "platform/text/FourCharCode.h"

#include "platform/runtime/RuntimeException.h"

namespace {

// The code's characters as Mac Roman bytes; raw bytes when the text cannot be re-coded.
std::string CodeBytes(const String& text) {
  // Untagged text has no encoding to convert from, so its bytes are used as they are.
  if (!text.Encoding()) return text.Bytes();
  try {
    return text.ConvertEncoding(Encodings::MacRoman()).Bytes();
  } catch (const UnsupportedFormatException&) {
    return text.Bytes();
  }
}

}  // namespace

int32_t OSTypeFromStringMBS(const String& text) {
  const std::string bytes = CodeBytes(text);
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) {
    // Missing bytes read as 0, so "ab" gives 0x61620000.
    const uint32_t byte = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    // Each shift pushes earlier bytes higher, so the first character ends in the top byte: "abcd"
    // gives 0x61626364.
    code = (code << 8) | byte;
  }
  return static_cast<int32_t>(code);
}

String StringFromOSTypeMBS(int32_t code) {
  const auto bits = static_cast<uint32_t>(code);
  std::string bytes(4, '\0');
  for (size_t i = 0; i < 4; ++i) {
    // Byte 0 takes bits 31–24 and byte 3 takes bits 7–0, the inverse of OSTypeFromStringMBS.
    bytes[i] = static_cast<char>((bits >> (8 * (3 - i))) & 0xFFu);
  }
  return String(std::move(bytes), Encodings::MacRoman());
}
