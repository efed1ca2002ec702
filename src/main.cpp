// Entry point: parses the command line, builds the document types, the application and its menu bar,
// and runs the application's events.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Version.h"
#include "app/App.h"
#include "app/FileTypes1.h"
#include "app/MenuBar1.h"
#include "platform/AppFramework.h"
#include "platform/Application.h"

namespace {
void PrintHelp() {
  std::printf(
      "Usage: kepla-migrator [PATH]\n"
      "Carries the clippings of a Kepla 4 database into the Kepla 5 store.\n"
      "  PATH       the old database folder, or a file inside it\n"
      "  --help     show this text\n"
      "  --version  show the version\n");
}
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
  if (argc > 2) {
    std::fprintf(stderr, "kepla-migrator: open one folder or file at a time (see --help)\n");
    return 2;
  }
  const std::optional<std::string> document = argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt;

  // A reader of our output that goes away (a closed pipe) must not end the run
  // before the main application is started again; writes then simply fail.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl-C, SIGTERM and a closed terminal end the run through the quit request, so
  // that an import is not committed and a main application this run quit is started again.
  Application::InstallQuitSignals();

  FileTypes1::Initialize();
  App app;
  app.MenuBar = MenuBar1::Instance();
  return RunApplication(app, document);
}
