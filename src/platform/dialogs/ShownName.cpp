// Shortens a long visible name for the dialogs; the stored name is never touched.
#include "platform/dialogs/ShownName.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/text/Unicode.h"

namespace Dialogs {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";
// Characters kept before and after the ellipsis.
constexpr size_t kHead = 60;
constexpr size_t kTail = kShownNameLimit - kHead - 1;

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The length in bytes of the piece that starts at `at` and must stay whole: an escape
// as VisibleText writes it, or one UTF-8 character. Its width in characters goes to `width`.
size_t PieceAt(const std::string& text, size_t at, size_t& width) {
  const size_t left = text.size() - at;
  if (text[at] == '^' && left >= 2) {
    const char next = text[at + 1];
    if ((next >= '@' && next <= '_') || next == '?') return width = 2;
  }
  if (text[at] == '\\' && left >= 4 && text[at + 1] == 'x' && IsHex(text[at + 2]) && IsHex(text[at + 3])) {
    return width = 4;
  }
  if (text[at] == '\\' && left >= 5 && text.compare(at, 3, "\\u{") == 0) {
    size_t end = at + 3;
    while (end < text.size() && end - at <= 9 && IsHex(text[end])) ++end;
    if (end > at + 3 && end < text.size() && text[end] == '}') return width = end + 1 - at;
  }
  width = 1;
  size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
  return length;
}

}  // namespace

std::string ShownName(const std::string& visible) {
  // Where each piece starts and how many characters it shows.
  std::vector<size_t> starts;
  std::vector<size_t> widths;
  size_t total = 0;
  for (size_t at = 0; at < visible.size();) {
    size_t width = 0;
    const size_t length = PieceAt(visible, at, width);
    starts.push_back(at);
    widths.push_back(width);
    total += width;
    at += length;
  }
  if (total <= kShownNameLimit) return visible;

  size_t head = 0;  // pieces kept at the start
  for (size_t shown = 0; head < widths.size() && shown + widths[head] <= kHead; ++head) shown += widths[head];
  size_t tail = widths.size();  // the first piece kept at the end
  for (size_t shown = 0; tail > head && shown + widths[tail - 1] <= kTail; --tail) shown += widths[tail - 1];

  // Each side ends where one character as a person sees it ends, so no accent lands on
  // the ellipsis and no flag or emoji sequence is halved; what does not fit goes with it.
  const auto startOf = [&](size_t piece) { return piece < starts.size() ? starts[piece] : visible.size(); };
  Unicode::GraphemeBreaks breaks(visible);
  size_t headEnd = startOf(head);
  for (size_t at = breaks.AtOrBefore(headEnd); at != headEnd; at = breaks.AtOrBefore(headEnd)) {
    head = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    headEnd = starts[head];
  }
  size_t tailStart = startOf(tail);
  for (size_t at = breaks.AtOrAfter(tailStart); at != tailStart; at = breaks.AtOrAfter(tailStart)) {
    tail = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
    tailStart = startOf(tail);
  }
  return visible.substr(0, headEnd) + kEllipsis + visible.substr(tailStart);
}

}  // namespace Dialogs
