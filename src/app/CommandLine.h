// The program's command line: options first, then at most one folder or file to open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/DialogForm.h"

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  DialogForm dialogs = DialogForm::kAutomatic;
  std::optional<std::string> path;
  std::string error;       // with kUsageError: what is wrong, one line
  bool showUsage = false;  // with kUsageError: the usage follows the line
};

// Reads the arguments after the program's name. Options are read up to the first argument
// that is not one, or up to "--", which ends them; every later argument is a path, so a path
// that starts with "-" follows "--". "--help" and "--version" act where they stand; an unknown
// option, a bad "--dialogs", an empty path and a second path are usage errors, never paths.
// The error line shows an argument it quotes in the visible form.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text "--help" prints, also after an unknown option.
std::string UsageText();
