// A name from the old file as a dialog lists it: whole up to a length a person reads
// on one line, shortened in the middle beyond it.
#pragma once

#include <cstddef>
#include <string>

namespace Dialogs {

// Names of up to this many characters are shown whole.
inline constexpr size_t kShownNameLimit = 100;

// Takes a name already in its visible form (see VisibleText) and returns it unchanged
// when it has at most kShownNameLimit characters (code points, an escape counting as
// the characters it is written with); otherwise its beginning, "…" and its end, at most
// kShownNameLimit characters in all, so that a suffix after the name stays in view.
// Each side is cut where a character as a person sees it ends (an extended grapheme
// cluster: a letter with its accents, a flag, an emoji sequence) and never inside a
// visible escape ("^[", "\xE9", "\u{202E}"); a cluster too long for its side is left out.
std::string ShownName(const std::string& visible);

}  // namespace Dialogs
