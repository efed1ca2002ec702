// Character properties and grapheme cluster boundaries, read from the Unicode database
// through ICU, so that what counts as invisible or as one character follows Unicode.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Unicode {

// Default_Ignorable_Code_Point: drawn as nothing where it is not understood. Holds for
// unassigned code points in the ranges kept for such characters too.
bool IsDefaultIgnorable(char32_t c);

// General category Cc, Zl or Zp: a control, or a line or paragraph separator.
bool IsControlOrSeparator(char32_t c);

// The Emoji property: characters that U+FE0E or U+FE0F after them show as text or emoji.
bool IsEmoji(char32_t c);

// Appends the UTF-8 form of a code point (U+0000 to U+10FFFF, surrogates included, as
// tests and fuzz inputs need every code point written).
void AppendUtf8(std::string& out, char32_t c);

// The extended grapheme cluster boundaries of a valid UTF-8 text (what a person sees as one
// character), as byte offsets. The text itself is not copied: it must outlive this object
// and stay unchanged. Throws OutOfMemoryException when the iterator cannot be made.
class GraphemeBreaks {
 public:
  explicit GraphemeBreaks(const std::string& text);
  explicit GraphemeBreaks(std::string&&) = delete;  // would point into a temporary
  explicit GraphemeBreaks(const std::string&&) = delete;
  GraphemeBreaks(const GraphemeBreaks&) = delete;
  GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;
  ~GraphemeBreaks();

  // The last boundary at or before `offset`; the start and end of the text are boundaries.
  size_t AtOrBefore(size_t offset);
  // The first boundary at or after `offset` (the text's size beyond it).
  size_t AtOrAfter(size_t offset);

 private:
  struct Iterator;
  std::unique_ptr<Iterator> iterator_;
  size_t size_;
};

}  // namespace Unicode
