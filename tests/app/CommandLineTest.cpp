// The command line: options wherever they stand before the path, "--", and usage errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

using Action = CommandLine::Action;

// error only needs to be a substring of the produced error line. showUsage is checked only for
// usage errors, and dialogs and path only for the other actions.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Action action;
  DialogForm dialogs;
  std::optional<std::string> path;
  std::string error;  // a part of the error line
  bool showUsage;
};

// The rules shown here: options come before the path; the last --dialogs wins; --help and
// --version stop reading, so later words are ignored; "--" ends the options; a lone "-" is a path;
// an empty path or a second path is an error. Unknown options ask for the usage text, while bad
// --dialogs values and path errors do not. An option after the path counts as a second path.
const Case kCases[] = {
    {"nothing", {}, Action::kRun, DialogForm::kAutomatic, std::nullopt, "", false},
    {"a path", {"/old/folder"}, Action::kRun, DialogForm::kAutomatic, "/old/folder", "", false},
    {"dialogs then path", {"--dialogs=terminal", "/old"}, Action::kRun, DialogForm::kTerminal, "/old", "", false},
    {"windows asked", {"--dialogs=window"}, Action::kRun, DialogForm::kWindow, std::nullopt, "", false},
    {"the last form wins", {"--dialogs=window", "--dialogs=terminal"}, Action::kRun, DialogForm::kTerminal,
     std::nullopt, "", false},
    {"help first", {"--help", "/old"}, Action::kHelp, DialogForm::kAutomatic, std::nullopt, "", false},
    {"help after dialogs", {"--dialogs=terminal", "--help"}, Action::kHelp, DialogForm::kTerminal, std::nullopt,
     "", false},
    {"version after dialogs", {"--dialogs=window", "--version", "/old"}, Action::kVersion, DialogForm::kWindow,
     std::nullopt, "", false},
    {"help ends the reading", {"--help", "--bogus"}, Action::kHelp, DialogForm::kAutomatic, std::nullopt, "", false},
    {"unknown long option", {"--bogus"}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "unknown option \"--bogus\"", true},
    {"unknown short option", {"-h"}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "unknown option \"-h\"", true},
    {"option with a value it does not take", {"--help=yes"}, Action::kUsageError, DialogForm::kAutomatic,
     std::nullopt, "unknown option \"--help=yes\"", true},
    {"a longer name is another option", {"--dialogsx=window"}, Action::kUsageError, DialogForm::kAutomatic,
     std::nullopt, "unknown option \"--dialogsx=window\"", true},
    // A file name a glob picked up must not drive the terminal.
    {"unknown option with escape, bell, C1 and line breaks", {"--x\x1b]0;T\x07\x1b[2J\xc2\x9b\r\n\xe2\x80\xa8"},
     Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "unknown option \"--x^[]0;T^G^[[2J\\u{9B}^M^J\\u{2028}\"", true},
    {"unknown option with a byte that is not text", {"-\xe9"}, Action::kUsageError, DialogForm::kAutomatic,
     std::nullopt, "unknown option \"-\\xE9\"", true},
    {"unknown option before a path", {"--bogus", "/old"}, Action::kUsageError, DialogForm::kAutomatic,
     std::nullopt, "unknown option", true},
    {"bad dialog form", {"--dialogs=popup"}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "--dialogs takes \"terminal\" or \"window\"", false},
    {"dialog form missing", {"--dialogs"}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "--dialogs takes", false},
    {"dialog form empty", {"--dialogs="}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "--dialogs takes", false},
    {"double dash ends the options", {"--", "--help"}, Action::kRun, DialogForm::kAutomatic, "--help", "", false},
    {"double dash after an option", {"--dialogs=terminal", "--", "-old"}, Action::kRun, DialogForm::kTerminal,
     "-old", "", false},
    {"a lone dash is a path", {"-"}, Action::kRun, DialogForm::kAutomatic, "-", "", false},
    {"an empty path", {""}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "an empty path names no folder or file", false},
    {"an empty path after options", {"--dialogs=terminal", "--", ""}, Action::kUsageError, DialogForm::kAutomatic,
     std::nullopt, "an empty path names no folder or file", false},
    {"two paths", {"/a", "/b"}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "open one folder or file at a time", false},
    {"an option after the path is a second path", {"/old", "--help"}, Action::kUsageError, DialogForm::kAutomatic,
     std::nullopt, "open one folder or file at a time", false},
    {"two paths after double dash", {"--", "/a", "-b"}, Action::kUsageError, DialogForm::kAutomatic, std::nullopt,
     "open one folder or file at a time", false},
};

// For a usage error only the error text and showUsage are compared, so the dialogs and path listed
// for those cases go unchecked; "an empty path after options" lists kAutomatic although terminal
// was given.
TEST(CommandLine, ReadsOptionsBeforeThePath) {
  for (const Case& c : kCases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << c.name;
    if (c.action == Action::kUsageError) {
      EXPECT_NE(line.error.find(c.error), std::string::npos) << c.name << ": " << line.error;
      EXPECT_EQ(line.showUsage, c.showUsage) << c.name;
      continue;
    }
    EXPECT_EQ(line.dialogs, c.dialogs) << c.name;
    EXPECT_EQ(line.path, c.path) << c.name;
  }
}

}  // namespace
