// Shows one window with a termination signal raised between the last look at the pending
// signal and the window itself (the dialogs' seam), and says how the run ended:
//   window_probe ask|message
// Built beside the window module, where the dialogs look for it.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/DialogForm.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"

int main(int argc, char** argv) {
  const bool ask = argc == 2 && std::strcmp(argv[1], "ask") == 0;
  if (argc != 2 || (!ask && std::strcmp(argv[1], "message") != 0)) {
    std::fputs("usage: window_probe ask|message\n", stderr);
    return 2;
  }
  InstallQuitSignals();
  RequestDialogForm(DialogForm::kWindow);
  WorkBeforeEndAtOnce watchEnded([] { std::puts("ended by the watch"); });
  Dialogs::SetBeforeWindowHook([] { std::raise(SIGTERM); });
  try {
    if (ask) {
      Dialogs::TerminalChoice choice;
      choice.message = "A question";
      choice.captions = {"OK", "Cancel"};
      choice.cancelIndex = 1;
      Dialogs::AskUser(choice);
    } else {
      MsgBox("A message");
    }
  } catch (const EndException&) {
    std::puts("the window closed and the run unwound");
    return QuitExitCode();
  }
  std::puts("the window was answered");
  return 0;
}
