// Where dialogs appear: on the terminal, or as windows on the desktop.
#pragma once

enum class DialogForm { kAutomatic, kTerminal, kWindow };

// Set from the command line before the first dialog; later calls have no effect
// once the form has been decided.
void RequestDialogForm(DialogForm form);

// Whether dialogs are shown as windows. Decided at the first dialog: windows when
// requested or (automatically) when standard input is not a terminal and a
// display is named, and only if the window system starts; the terminal
// otherwise. A console installed by a test always keeps the terminal form.
bool DialogsInWindows();

namespace detail {

// The decision before the window system is tried: whether to try it at all.
bool ShouldTryWindows(DialogForm request, bool inputIsTerminal, bool displayNamed);

}  // namespace detail
