// Byte strings with an optional text-encoding tag, and the encodings.
#pragma once

#include <memory>
#include <string>

class TextEncoding {
 public:
  TextEncoding(std::string internetName, std::string converterName)
      : internetName_(std::move(internetName)), converterName_(std::move(converterName)) {}
  // The IANA name, e.g. "UTF-8", "UTF-16", "macintosh", "US-ASCII".
  const std::string& InternetName() const { return internetName_; }
  // The name iconv knows the encoding by.
  const std::string& ConverterName() const { return converterName_; }

 private:
  std::string internetName_;
  std::string converterName_;
};
using TextEncodingPtr = std::shared_ptr<const TextEncoding>;

namespace Encodings {
TextEncodingPtr UTF8();
TextEncodingPtr UTF16();  // native (little-endian) byte order
TextEncodingPtr MacRoman();
TextEncodingPtr ASCII();
TextEncodingPtr SystemDefault();  // Mac Roman: old plain text keeps its real encoding
// Case-insensitive lookup by IANA name or common alias; none when unknown.
TextEncodingPtr GetFromInternetName(const std::string& name);
}  // namespace Encodings

// A byte sequence with an optional encoding tag; binary data travels in it too.
// Equality is byte for byte; the tag takes no part in it.
class String {
 public:
  String() = default;
  String(const char* text) : bytes_(text) {}  // NOLINT: literals are strings
  String(std::string bytes) : bytes_(std::move(bytes)) {}  // NOLINT
  String(std::string bytes, TextEncodingPtr encoding)
      : bytes_(std::move(bytes)), encoding_(std::move(encoding)) {}

  const std::string& Bytes() const { return bytes_; }
  const TextEncodingPtr& Encoding() const { return encoding_; }
  bool IsEmpty() const { return bytes_.empty(); }
  size_t LenB() const { return bytes_.size(); }
  // Length in characters under the tag (bytes when untagged).
  size_t Length() const;

  // The same bytes carrying another tag (none removes it).
  String DefineEncoding(TextEncodingPtr encoding) const { return String(bytes_, std::move(encoding)); }
  // The text re-coded into the encoding; untagged bytes are taken as they are.
  // Bytes that cannot be converted raise UnsupportedFormatException.
  String ConvertEncoding(const TextEncodingPtr& to) const;

  friend bool operator==(const String& a, const String& b) { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const String& a, const String& b) { return !(a == b); }
  friend String operator+(const String& a, const String& b);

 private:
  std::string bytes_;
  TextEncodingPtr encoding_;
};

// The platform's end-of-line string.
inline constexpr const char* kEndOfLine = "\n";
