// The visible form and the shortened list name as properties over any bytes: nothing that
// is drawn as nothing or acts on a line gets through, and a cut keeps whole characters.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "platform/dialogs/ShownName.h"
#include "platform/text/Text.h"
#include "platform/text/Unicode.h"

namespace fuzzentry {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The code points of valid UTF-8, or false when the text is not valid UTF-8.
bool Decode(const std::string& text, std::vector<char32_t>& out) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += length;
  }
  return true;
}

// Valid UTF-8 with nothing raw that controls a terminal, breaks a line (but the layout's
// own LF and tab) or is drawn as nothing (but the joiners, and a selector after an emoji).
bool ShowsNothingHidden(const std::string& shown, LineBreaks breaks) {
  std::vector<char32_t> codePoints;
  if (!Decode(shown, codePoints)) return false;
  char32_t previous = 0;
  for (const char32_t c : codePoints) {
    const bool layoutBreak = breaks == LineBreaks::kLayout && (c == '\n' || c == '\t');
    if (Unicode::IsControlOrSeparator(c) && !layoutBreak) return false;
    if (c >= 0xFFF9 && c <= 0xFFFB) return false;
    const bool kept = c == 0x200C || c == 0x200D || ((c == 0xFE0E || c == 0xFE0F) && Unicode::IsEmoji(previous));
    if (Unicode::IsDefaultIgnorable(c) && !kept) return false;
    previous = c;
  }
  return true;
}

// Every grapheme cluster boundary of valid UTF-8 text, its start and end included.
std::vector<size_t> Boundaries(const std::string& text) {
  Unicode::GraphemeBreaks breaks(text);
  std::vector<size_t> out{0};
  while (out.back() < text.size()) out.push_back(breaks.AtOrAfter(out.back() + 1));
  return out;
}

size_t CodePoints(const std::string& text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The shortened name is the visible one when short, else a prefix of it, "…" and a suffix,
// each within its share, and the clusters of both are the visible name's own.
bool ShortenedWhole(const std::string& visible) {
  const std::string shown = Dialogs::ShownName(visible);
  const size_t total = CodePoints(visible);
  if (total <= Dialogs::kShownNameLimit) return shown == visible;
  const std::vector<size_t> whole = Boundaries(visible);
  const std::vector<size_t> cut = Boundaries(shown);
  const size_t ellipsis = std::string(kEllipsis).size();
  for (size_t at = shown.find(kEllipsis); at != std::string::npos; at = shown.find(kEllipsis, at + 1)) {
    const std::string head = shown.substr(0, at);
    const std::string tail = shown.substr(at + ellipsis);
    if (visible.compare(0, head.size(), head) != 0 || tail.size() > visible.size() - head.size() ||
        visible.compare(visible.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    if (CodePoints(head) + 1 + CodePoints(tail) > Dialogs::kShownNameLimit) return false;
    // The shown text breaks where the name does, on both sides of the ellipsis and around it.
    std::vector<size_t> expected;
    for (const size_t b : whole) {
      if (b <= head.size()) expected.push_back(b);
    }
    expected.push_back(at + ellipsis);
    const size_t tailStart = visible.size() - tail.size();
    for (const size_t b : whole) {
      if (b > tailStart) expected.push_back(b - tailStart + at + ellipsis);
    }
    const bool tailStartsACluster = tail.empty() || std::find(whole.begin(), whole.end(), tailStart) != whole.end();
    return tailStartsACluster && cut == expected;
  }
  return false;
}

}  // namespace

bool VisibleName(const uint8_t* data, size_t size) {
  std::string name;
  if (size > 0 && (data[0] & 1) != 0) {
    // Every three bytes one code point anywhere in the code space, surrogates as U+FFFD.
    for (size_t i = 1; i + 3 <= size; i += 3) {
      char32_t c = ((static_cast<char32_t>(data[i]) << 16) | (data[i + 1] << 8) | data[i + 2]) % 0x110000;
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      Unicode::AppendUtf8(name, c);
    }
  } else if (size > 0) {
    name.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  const std::string escaped = VisibleText(name, LineBreaks::kEscaped);
  const std::string layout = VisibleText(name, LineBreaks::kLayout);
  return ShowsNothingHidden(escaped, LineBreaks::kEscaped) && ShowsNothingHidden(layout, LineBreaks::kLayout) &&
         VisibleText(escaped, LineBreaks::kEscaped) == escaped && VisibleText(layout, LineBreaks::kLayout) == layout &&
         ShortenedWhole(escaped);
}

}  // namespace fuzzentry
