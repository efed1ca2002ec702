// Entry point: parses the command line, builds the document types, the application and its menu bar,
// and runs the application's events.
#include <pwd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Version.h"
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/FileTypes1.h"
#include "app/MenuBar1.h"
#include "platform/dialogs/DialogForm.h"
#include "platform/framework/AppFramework.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/text/Text.h"

namespace {
// Exit code of a run refused before it began.
constexpr int kRefused = 1;

std::string UserName(uid_t uid) {
  if (const passwd* user = ::getpwuid(uid)) return user->pw_name;
  return "user " + std::to_string(uid);
}
}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::kVersion:
      // Names the source, so two builds of one commit say the same.
      if (*KEPLA_SOURCE_COMMIT != '\0') {
        std::printf("Kepla Migrator %s (commit %s, %s UTC)\n", KEPLA_VERSION_SHORT, KEPLA_SOURCE_COMMIT,
                    KEPLA_BUILD_DATE);
      } else {
        std::printf("Kepla Migrator %s (source of %s UTC)\n", KEPLA_VERSION_SHORT, KEPLA_BUILD_DATE);
      }
      return 0;
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "kepla-migrator: %s\n", line.error.c_str());
      if (line.showUsage) std::fputs(UsageText().c_str(), stderr);
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  if (line.dialogs != DialogForm::kAutomatic) RequestDialogForm(line.dialogs);

  // Root with another user's home (sudo -E) would leave folders, store, preferences and
  // Trash owned by root there: refuse before anything is searched, signalled or written.
  if (const std::optional<ForeignFolder> foreign = FolderOfAnotherUser()) {
    // The path comes from the environment: shown, never obeyed.
    const std::string owner = VisibleText(UserName(foreign->owner), LineBreaks::kEscaped);
    const std::string path = VisibleText(foreign->path.string(), LineBreaks::kEscaped);
    std::fprintf(stderr,
                 "kepla-migrator: not run as root: \"%s\" belongs to %s, and what root writes there would stay "
                 "root's. Run kepla-migrator as %s instead (without sudo).\n",
                 path.c_str(), owner.c_str(), owner.c_str());
    return kRefused;
  }

  // A reader of our output that goes away (a closed pipe) must not end the run
  // before the main application is started again; writes then simply fail.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl-C, SIGTERM and a closed terminal end the run through the quit request, so
  // that an import is not committed and a main application this run quit is started again.
  InstallQuitSignals();

  FileTypes1::Initialize();
  App app;
  app.MenuBar = MenuBar1::Instance();
  return RunApplication(app, line.path);
}
