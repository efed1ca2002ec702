// A name from the old file as a dialog lists it: whole up to a length a person reads
// on one line, shortened in the middle beyond it.
#pragma once

#include <cstddef>
#include <string>

namespace Dialogs {

// Names of up to this many characters are shown whole.
inline constexpr size_t kShownNameLimit = 100;

// Takes a name already in its visible form (see VisibleText) and returns it unchanged
// when it has at most kShownNameLimit characters; otherwise its beginning, "…" and its
// end, kShownNameLimit characters in all, so that a suffix after the name stays in view.
// The cut never splits a UTF-8 character or a visible escape ("^[", "\xE9", "\u{202E}").
std::string ShownName(const std::string& visible);

}  // namespace Dialogs
