// The dialogs as modal GTK windows. Only the platform layer includes this.
#pragma once

#include <optional>
#include <string>

#include "platform/MessageDialog.h"

namespace detail {

// Shows the choice as a message window: the same texts, buttons in the same
// order, Return on the default button, Escape on the cancel button (if any).
// Returns the pressed button's index; none when the window was closed.
std::optional<size_t> AskInWindow(const TerminalChoice& choice);

// The plain message box as a window with one OK button.
void MessageBoxInWindow(const std::string& text);

// A caption with its accelerator as a GTK mnemonic: "&x" gives "_x", "&&" and
// a final "&" give "&", and a literal "_" is doubled.
std::string CaptionAsMnemonic(const std::string& caption);

}  // namespace detail
