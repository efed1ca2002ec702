// Chooses the dialog form once, at the first dialog.
#include "platform/DialogForm.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Console.h"
#include "platform/Log.h"

namespace {

DialogForm gRequest = DialogForm::kAutomatic;

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

bool Decide() {
  const bool displayNamed = Named("DISPLAY") || Named("WAYLAND_DISPLAY");
  if (!detail::ShouldTryWindows(gRequest, ::isatty(STDIN_FILENO) == 1, displayNamed)) return false;
  // gtk_init_check returns false instead of ending the process when no display opens, so the
  // terminal form stays available; the note is logged only when windows were asked for explicitly.
  if (gtk_init_check(nullptr, nullptr)) return true;
  if (gRequest == DialogForm::kWindow) System::DebugLog("No display could be opened; dialogs are shown on the terminal");
  return false;
}

}  // namespace

void RequestDialogForm(DialogForm form) { gRequest = form; }

bool DialogsInWindows() {
  // Checked before the static so a test console answers false without fixing the decision. Decide
  // runs once, at the first call that gets past this check, and RequestDialogForm calls after that
  // change nothing.
  if (!IsStandardConsole()) return false;
  static const bool windows = Decide();
  return windows;
}

namespace detail {

bool ShouldTryWindows(DialogForm request, bool inputIsTerminal, bool displayNamed) {
  switch (request) {
    case DialogForm::kTerminal: return false;
    case DialogForm::kWindow: return true;
    case DialogForm::kAutomatic: return !inputIsTerminal && displayNamed;
  }
  return false;
}

}  // namespace detail
