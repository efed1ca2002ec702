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
  String DefineEncoding(TextEncodingPtr encoding) const& { return String(bytes_, std::move(encoding)); }
  // As above, handing on these bytes rather than copying them.
  String DefineEncoding(TextEncodingPtr encoding) && {
    encoding_ = std::move(encoding);
    return std::move(*this);
  }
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

// Whether a text's line breaks are the program's own layout or part of what is shown.
enum class LineBreaks { kLayout, kEscaped };

// Text as the terminal, the windows and the logs show it: valid UTF-8 in which
// nothing acts on a terminal or on the direction of a line, and nothing invisible
// hides. C0 controls and DEL in caret form ("^[", "^?"); C1 controls, the line and
// paragraph separators, the interlinear annotation marks and every code point the
// Unicode database marks default-ignorable (direction marks, overrides and isolates,
// zero-width space, soft hyphen, fillers, variation selectors, tags) as "\u{9B}",
// "\u{2028}"; each byte that is not part of valid UTF-8 as "\xE9". Zero-width
// non-joiner and joiner stay, and so do U+FE0E and U+FE0F right after an emoji. With
// kLayout, CR, CR LF and LF are one line break (LF) each and tab stays; with kEscaped
// they are shown too ("^M", "^J", "^I"), so that a name or a log line stays one line.
// Every other character is kept as it is.
std::string VisibleText(const std::string& text, LineBreaks breaks);
