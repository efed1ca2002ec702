// Reads the command line into what main() does; no side effects, so a table can test it.
#include "app/CommandLine.h"

#include <algorithm>
#include <string_view>

#include "platform/text/Text.h"

namespace {

constexpr std::string_view kDialogsOption = "--dialogs";

CommandLine UsageError(const std::string& error, bool showUsage) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = error;
  line.showUsage = showUsage;
  return line;
}

// A lone "-" is an operand, as with other programs.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

std::string UsageText() {
  return "Usage: kepla-migrator [--dialogs=terminal|window] [--] [PATH]\n"
         "Carries the clippings of a Kepla 4 database into the Kepla 5 store.\n"
         "  PATH       the old database folder, or a file inside it\n"
         "  --dialogs=terminal  ask on the terminal (standard input and output)\n"
         "  --dialogs=window    ask in windows on the desktop (the terminal when no display opens)\n"
         "             without it: windows when standard input is not a terminal and a display is set\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "  --         end of the options: a PATH that starts with \"-\" goes after it\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || !IsOption(arg)) {
      if (line.path) return UsageError("open one folder or file at a time (see --help)", false);
      // An empty path names nothing; no folder or file could be opened on it.
      if (arg.empty()) return UsageError("an empty path names no folder or file (see --help)", false);
      line.path = arg;
      // Whatever follows the path is a path too: options stand before it.
      optionsEnded = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (arg == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (arg.starts_with(kDialogsOption) &&
               (arg.size() == kDialogsOption.size() || arg[kDialogsOption.size()] == '=')) {
      const std::string form = arg.substr(std::min(arg.size(), kDialogsOption.size() + 1));
      if (form == "terminal") {
        line.dialogs = DialogForm::kTerminal;
      } else if (form == "window") {
        line.dialogs = DialogForm::kWindow;
      } else {
        return UsageError("--dialogs takes \"terminal\" or \"window\" (see --help)", false);
      }
    } else {
      // Shown, never obeyed: an argument may come from a file name a glob picked up.
      return UsageError("unknown option \"" + VisibleText(arg, LineBreaks::kEscaped) + "\"", true);
    }
  }
  return line;
}
