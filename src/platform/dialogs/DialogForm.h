// Where dialogs appear: on the terminal, or as windows on the desktop.
#pragma once

#include <optional>
#include <string>

#include "platform/dialogs/MessageDialog.h"

enum class DialogForm { kAutomatic, kTerminal, kWindow };

// Set from the command line before the first dialog; later calls have no effect
// once the form has been decided.
void RequestDialogForm(DialogForm form);

// Whether dialogs are shown as windows. Decided at the first dialog: windows when
// requested or (automatically) when standard input is not a terminal and a
// display is named, and only if the window module loads and the window system
// starts; the terminal otherwise. A console installed by a test always keeps
// the terminal form.
bool DialogsInWindows();

namespace Dialogs {

// Shows the choice as a message window: the same texts and buttons, these as GTK
// orders them (the default at the right end), Return on the default button, Escape
// on the cancel button (if any).
// Returns the pressed button's index; none when the window was closed.
// Only once DialogsInWindows() said so.
std::optional<size_t> AskInWindow(const TerminalChoice& choice);

// The plain message box as a window with one OK button.
void MessageBoxInWindow(const std::string& text);

// A caption with its accelerator as a GTK mnemonic: "&x" gives "_x", "&&" and
// a final "&" give "&", and a literal "_" is doubled.
std::string CaptionAsMnemonic(const std::string& caption);

// The decision before the window system is tried: whether to try it at all.
bool ShouldTryWindows(DialogForm request, bool inputIsTerminal, bool displayNamed);

// Test seam: runs between a window's last look at the pending signal and the window itself.
using BeforeWindowHook = void (*)();
BeforeWindowHook SetBeforeWindowHook(BeforeWindowHook hook);

}  // namespace Dialogs
