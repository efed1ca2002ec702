// The entry points of the window module, a library loaded only when dialogs are
// shown as windows, so that terminal runs never load GTK. Texts come in as they
// are shown (lines and control characters as on the terminal, captions as
// mnemonics); the module only makes them valid UTF-8.
#pragma once

#include <csignal>
#include <cstddef>

extern "C" {

// Starts the window system; nonzero when it started. A nonzero *pendingSignal (a
// termination signal the program has noted) closes a shown window with no button
// pressed: with signalEndsRun below, a signal noted at any time; without it (a quit
// already under way), only one noted while the window is shown.
int kepla_windows_start(const volatile std::sig_atomic_t* pendingSignal);
using KeplaWindowsStart = int (*)(const volatile std::sig_atomic_t*);

// Shows a modal message window: an empty title gives the program's name; icon
// word "Note", "Caution", "Stop", "Question" or none; the buttons as GTK orders
// them (the default at the right end), Return on the default button, which is
// marked as such, Escape on the cancel button (if any; -1 for none). With
// explanationIsList the explanation's lines are shown as a list, one line a row.
// A long explanation scrolls, so the window fits the screen's work area. Returns
// the pressed button's index (labels' order); -1 when the window was closed (also
// by a termination signal).
// The "_2" in its name and the message box's: their arguments changed, so an older
// module installed beside a newer program is not found (the terminal is used) rather
// than called with arguments it does not take.
long kepla_windows_ask_2(const char* title, const char* iconWord, const char* message, const char* explanation,
                         const char* const* labels, size_t labelCount, int explanationIsList, long defaultIndex,
                         long cancelIndex, int signalEndsRun);
using KeplaWindowsAsk = long (*)(const char*, const char*, const char*, const char*, const char* const*, size_t, int,
                                 long, long, int);

// The plain message box with one OK button.
void kepla_windows_message_box_2(const char* text, int signalEndsRun);
using KeplaWindowsMessageBox = void (*)(const char*, int);

}  // extern "C"
