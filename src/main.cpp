// Entry point: parses the command line, builds the document types, the application and its menu bar,
// and runs the application's events.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Version.h"
#include "app/App.h"
#include "app/FileTypes1.h"
#include "app/MenuBar1.h"
#include "platform/framework/AppFramework.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/dialogs/DialogForm.h"

namespace {
void PrintHelp() {
  std::printf(
      "Usage: kepla-migrator [--dialogs=terminal|window] [PATH]\n"
      "Carries the clippings of a Kepla 4 database into the Kepla 5 store.\n"
      "  PATH       the old database folder, or a file inside it\n"
      "  --dialogs=terminal  ask on the terminal (standard input and output)\n"
      "  --dialogs=window    ask in windows on the desktop (the terminal when no display opens)\n"
      "             without it: windows when standard input is not a terminal and a display is set\n"
      "  --help     show this text\n"
      "  --version  show the version\n");
}

constexpr const char* kDialogsOption = "--dialogs=";
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Kepla Migrator %s (built %s)\n", KEPLA_VERSION_SHORT, KEPLA_BUILD_DATE);
    return 0;
  }
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kDialogsOption, 0) != 0) {
      paths.push_back(arg);
      continue;
    }
    const std::string form = arg.substr(std::strlen(kDialogsOption));
    if (form == "terminal") {
      RequestDialogForm(DialogForm::kTerminal);
    } else if (form == "window") {
      RequestDialogForm(DialogForm::kWindow);
    } else {
      std::fprintf(stderr, "kepla-migrator: --dialogs takes \"terminal\" or \"window\" (see --help)\n");
      return 2;
    }
  }
  if (paths.size() > 1) {
    std::fprintf(stderr, "kepla-migrator: open one folder or file at a time (see --help)\n");
    return 2;
  }
  const std::optional<std::string> document = paths.empty() ? std::nullopt : std::optional<std::string>(paths[0]);

  // A reader of our output that goes away (a closed pipe) must not end the run
  // before the main application is started again; writes then simply fail.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl-C, SIGTERM and a closed terminal end the run through the quit request, so
  // that an import is not committed and a main application this run quit is started again.
  InstallQuitSignals();

  FileTypes1::Initialize();
  App app;
  app.MenuBar = MenuBar1::Instance();
  return RunApplication(app, document);
}
