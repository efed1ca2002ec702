// ICU behind the text library's Unicode questions; no other library sees its headers.
#include "platform/text/Unicode.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <string>

#include "platform/runtime/RuntimeException.h"

namespace Unicode {

namespace {

// Any ICU failure status becomes an OutOfMemoryException naming the step and ICU's error name;
// success and warning codes pass, so callers go on with the status as it stands.
void Check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw OutOfMemoryException(std::string(what) + ": " + u_errorName(status));
}

// Opening an iterator reads its rules each time; a copy of one opened once does not.
const UBreakIterator* CharacterBreaks() {
  // Built on the first call; if Check throws, the static stays uninitialized and the next call
  // tries again. Callers only clone it, so it is never pointed at a text.
  static const UBreakIterator* const breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    Check(status, "Cannot find the text's characters");
    return opened;
  }();
  return breaks;
}

}  // namespace

bool IsDefaultIgnorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool IsControlOrSeparator(char32_t c) {
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool IsEmoji(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) != 0; }

// Owns the ICU objects of one GraphemeBreaks; the break iterator is closed before the UText it
// reads.
struct GraphemeBreaks::Iterator {
  UText* text = nullptr;
  UBreakIterator* breaks = nullptr;
  ~Iterator() {
    if (breaks != nullptr) ubrk_close(breaks);
    if (text != nullptr) utext_close(text);
  }
};

GraphemeBreaks::GraphemeBreaks(const std::string& text)
    : iterator_(std::make_unique<Iterator>()), size_(text.size()) {
  UErrorCode status = U_ZERO_ERROR;
  // UTF-8 text is read in place, and offsets are its byte offsets.
  iterator_->text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  Check(status, "Cannot read the text for its characters");
  // Each object works on its own clone, as setting a text and moving between boundaries change the
  // iterator.
  iterator_->breaks = ubrk_clone(CharacterBreaks(), &status);
  Check(status, "Cannot find the text's characters");
  ubrk_setUText(iterator_->breaks, iterator_->text, &status);
  Check(status, "Cannot find the text's characters");
}

GraphemeBreaks::~GraphemeBreaks() = default;

// Example: "e", then U+0301, then "x" is bytes 0 to 3; offset 2 falls inside the accent and is no
// boundary, so the one before it, 0, is returned, or 0 again when UBRK_DONE says nothing precedes.
size_t GraphemeBreaks::AtOrBefore(size_t offset) {
  if (offset >= size_) return size_;
  const auto at = static_cast<int32_t>(offset);
  if (ubrk_isBoundary(iterator_->breaks, at) != 0) return offset;
  const int32_t before = ubrk_preceding(iterator_->breaks, at);
  return before == UBRK_DONE ? 0 : static_cast<size_t>(before);
}

size_t GraphemeBreaks::AtOrAfter(size_t offset) {
  if (offset >= size_) return size_;
  const auto at = static_cast<int32_t>(offset);
  if (ubrk_isBoundary(iterator_->breaks, at) != 0) return offset;
  // AtOrAfter(2) on the same text gives 3, where "x" starts.
  const int32_t after = ubrk_following(iterator_->breaks, at);
  return after == UBRK_DONE ? size_ : static_cast<size_t>(after);
}

// U8_APPEND_UNSAFE writes one to four bytes without checking the value: U+00E9 gives two.
void AppendUtf8(std::string& out, char32_t c) {
  uint8_t bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

}  // namespace Unicode
