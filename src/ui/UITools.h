// The one modal message dialog through which the migration talks to the user.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/Text.h"

class Window;

namespace UITools {

// Shows a message dialog and waits for a button. Icon words: "ask", "note",
// "stop"; any other word keeps the dialog's own icon. The action caption is
// used when longer than one character (counted in its own encoding; untagged
// text is UTF-8); an empty cancel caption hides the cancel button, a
// one-character one shows it as "Cancel"; an empty
// alternate caption hides the alternate button. With an owner window the
// dialog is shown within it. An explanation of Explanation::kList holds one
// item a line (a window lists them). Returns 1 (action), 2 (cancel), 3
// (alternate) or 0 when the dialog ended without any of them.
enum class Explanation { kText, kList };
int32_t ShowMessageDialog(Window* owner, const std::string& icon, const String& actionCaption,
                          const String& cancelCaption, const String& alternateCaption,
                          const std::string& message, const std::string& explanation,
                          Explanation form = Explanation::kText);

}  // namespace UITools
