// Chooses the dialog form once, at the first dialog, and loads the window
// module only when windows are tried.
#include "platform/dialogs/DialogForm.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/GtkDialogs.h"
#include "platform/dialogs/WindowWatch.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleName = "kepla-migrator-windows.so";

DialogForm gRequest = DialogForm::kAutomatic;

struct WindowModule {
  KeplaWindowsStart start = nullptr;
  KeplaWindowsAsk ask = nullptr;
  KeplaWindowsMessageBox messageBox = nullptr;
};

WindowModule gModule;
Dialogs::BeforeWindowHook gBeforeWindow = nullptr;

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Beside the program in the build tree, under the library folder once installed.
// The handle is kept to the end: GTK cannot be unloaded.
bool LoadModule(std::string& error) {
  std::error_code failed;
  const fs::path folder = fs::read_symlink("/proc/self/exe", failed).parent_path();
  if (failed) {
    error = "the program's folder is unknown: " + failed.message();
    return false;
  }
  void* handle = nullptr;
  for (const fs::path& path : {folder / kModuleName, folder / KEPLA_WINDOWS_MODULE_DIR / kModuleName}) {
    if (!fs::exists(path, failed)) continue;
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    error = ::dlerror();
    return false;
  }
  if (!handle) {
    error = std::string(kModuleName) + " was not found";
    return false;
  }
  WindowModule module;
  module.start = reinterpret_cast<KeplaWindowsStart>(::dlsym(handle, "kepla_windows_start"));
  module.ask = reinterpret_cast<KeplaWindowsAsk>(::dlsym(handle, "kepla_windows_ask_2"));
  module.messageBox = reinterpret_cast<KeplaWindowsMessageBox>(::dlsym(handle, "kepla_windows_message_box_2"));
  if (!module.start || !module.ask || !module.messageBox) {
    error = std::string(kModuleName) + " lacks an entry point";
    return false;
  }
  gModule = module;
  return true;
}

bool Decide() {
  const bool displayNamed = Named("DISPLAY") || Named("WAYLAND_DISPLAY");
  if (!Dialogs::ShouldTryWindows(gRequest, ::isatty(STDIN_FILENO) == 1, displayNamed)) return false;
  std::string error;
  if (!LoadModule(error)) {
    if (gRequest == DialogForm::kWindow) {
      System::DebugLog("The window module could not be loaded (" + error + "); dialogs are shown on the terminal");
    }
    return false;
  }
  if (gModule.start(&gPendingQuitSignal)) return true;
  if (gRequest == DialogForm::kWindow) System::DebugLog("No display could be opened; dialogs are shown on the terminal");
  return false;
}

// As the terminal shows it, a NUL included.
std::string Shown(const std::string& text) { return Dialogs::DisplayLines(text); }

// A termination signal ends the run at a window as it does at a terminal dialog. Whether
// it would is settled here, before the window: a signal noted from now on, even before the
// window is up, closes it; during a quit already under way only one noted while it is
// shown does, as ever (the run then goes on quitting).
int SignalEndsRunAtWindow() {
  QuitOnPendingSignal();
  if (gBeforeWindow) gBeforeWindow();
  return SignalWouldEndWork() ? 1 : 0;
}

}  // namespace

void RequestDialogForm(DialogForm form) { gRequest = form; }

bool DialogsInWindows() {
  if (!IsStandardConsole()) return false;
  static const bool windows = Decide();
  return windows;
}

namespace Dialogs {

bool ShouldTryWindows(DialogForm request, bool inputIsTerminal, bool displayNamed) {
  switch (request) {
    case DialogForm::kTerminal: return false;
    case DialogForm::kWindow: return true;
    case DialogForm::kAutomatic: return !inputIsTerminal && displayNamed;
  }
  return false;
}

std::optional<size_t> AskInWindow(const TerminalChoice& choice) {
  std::vector<std::string> labels;
  for (const auto& caption : choice.captions) labels.push_back(CaptionAsMnemonic(Shown(caption)));
  std::vector<const char*> pointers;
  for (const auto& label : labels) pointers.push_back(label.c_str());
  const long defaultIndex = choice.defaultIndex < labels.size() ? static_cast<long>(choice.defaultIndex) : -1;
  const long cancelIndex = choice.cancelIndex ? static_cast<long>(*choice.cancelIndex) : -1;
  const int signalEndsRun = SignalEndsRunAtWindow();
  long pressed = -1;
  {
    WindowWatch watch;
    pressed = gModule.ask(Shown(choice.title).c_str(), choice.iconWord, Shown(choice.message).c_str(),
                          Shown(choice.explanation).c_str(), pointers.data(), pointers.size(),
                          choice.explanationIsList ? 1 : 0, defaultIndex, cancelIndex, signalEndsRun);
  }
  QuitOnPendingSignal();
  if (pressed < 0) return std::nullopt;
  return static_cast<size_t>(pressed);
}

void MessageBoxInWindow(const std::string& text) {
  const int signalEndsRun = SignalEndsRunAtWindow();
  {
    WindowWatch watch;
    gModule.messageBox(Shown(text).c_str(), signalEndsRun);
  }
  QuitOnPendingSignal();
}

BeforeWindowHook SetBeforeWindowHook(BeforeWindowHook hook) { return std::exchange(gBeforeWindow, hook); }

std::string CaptionAsMnemonic(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    char c = caption[i];
    if (c == '&' && i + 1 < caption.size()) {
      c = caption[++i];
      if (c != '&' && c != '_') out += '_';  // a marked "_" has no mnemonic of its own
    }
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

}  // namespace Dialogs
