// The dialogs as windows on a real X display (Xvfb), answered with key presses,
// the fall-back to the terminal, and the desktop entry with its install rule.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/MigratorRunner.h"
#include "support/Output.h"
#include "support/Stores.h"

namespace {

using testsupport::Query;

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;

constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

using testsupport::Has;

void MakeSample(const std::vector<std::string>& args) {
  std::string command = std::string("'") + MAKE_V4_SAMPLE_PATH + "'";
  for (const auto& a : args) command += " '" + a + "'";
  ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
}

// One shown window as the program dumped it from its widgets.
struct Shown {
  std::string icon, message, explanation;
  std::vector<std::string> buttons;
};

std::vector<Shown> ReadDump(const fs::path& file) {
  std::vector<Shown> shown;
  std::istringstream lines(e2e::ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    auto value = [&](const std::string& key) { return line.substr(key.size()); };
    if (line.rfind("dialog ", 0) == 0) shown.emplace_back();
    if (shown.empty()) continue;
    if (line.rfind("icon: ", 0) == 0) shown.back().icon = value("icon: ");
    if (line.rfind("message: ", 0) == 0) shown.back().message = value("message: ");
    if (line.rfind("explanation: ", 0) == 0) shown.back().explanation = value("explanation: ");
    if (line.rfind("button: ", 0) == 0) shown.back().buttons.push_back(value("button: "));
  }
  return shown;
}

// The program on its own display, in its own PID namespace, with standard input
// not a terminal; each key answers the next window that maps.
struct DesktopRun {
  Result result;
  std::vector<Shown> shown;
};

DesktopRun RunOnDesktop(const ScratchHome& home, const std::string& keys, const std::vector<std::string>& args = {},
                        const fs::path& shot = {}, const std::string& program = KEPLA_MIGRATOR_PATH) {
  const fs::path dump = home.Root() / "dialogs.txt";
  std::vector<std::string> command{"-Urpf", "--mount-proc", "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                   // The shell stays the namespace's first process and reaps the rest.
                                   "sh", "-c", "xvfb-run \"$@\"; exit $?", "sh", "-a", "-s", "-screen 0 1024x768x24",
                                   "sh", DESKTOP_SESSION_SCRIPT, dump.string(), shot.string(), keys,
                                   program};
  command.insert(command.end(), args.begin(), args.end());
  DesktopRun run;
  run.result = e2e::Process(home, kUnshare, command, {}).Finish();
  run.shown = ReadDump(dump);
  return run;
}

// The program in its own PID namespace with the given display variables and answers on a pipe.
Result RunWithDisplay(const ScratchHome& home, const std::vector<std::string>& display,
                      const std::vector<std::string>& args, const std::vector<std::string>& answers) {
  std::vector<std::string> command{"-Urpf", "--mount-proc", "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
  command.insert(command.end(), display.begin(), display.end());
  command.push_back(KEPLA_MIGRATOR_PATH);
  command.insert(command.end(), args.begin(), args.end());
  return e2e::Process(home, kUnshare, command, answers).Finish();
}


int ImportedPreference(const ScratchHome& home) {
  return testsupport::ImportedPreference(home.Config() / "com.tumblewick.Kepla.plist");
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfbRun)) GTEST_SKIP() << "xvfb-run is not installed";
  }
};

TEST_F(Desktop, MainRoadAnsweredInWindows) {
  ScratchHome home("desktop-main");
  MakeSample({"--folder", home.Config().string(), "--sets", "3", "--clippings", "2"});
  const fs::path shot = home.Root() / "first-dialog.png";
  const DesktopRun run = RunOnDesktop(home, "Return Return Return Return", {}, shot);
  ASSERT_EQ(run.result.out, "exit 0\n") << run.result.err;
  // Nothing is asked on the terminal.
  EXPECT_EQ(run.result.err.find("Your choice"), std::string::npos);

  ASSERT_EQ(run.shown.size(), 4u) << run.result.err;
  EXPECT_EQ(run.shown[0].icon, "dialog-information");
  EXPECT_EQ(run.shown[0].message, "Kepla 4 to Kepla 5 Migration");
  EXPECT_EQ(run.shown[0].explanation, "This program adds all clipping sets from Kepla 4 to Kepla 5's sets.");
  EXPECT_EQ(run.shown[0].buttons, (std::vector<std::string>{"Proceed [default]", "Cancel [cancel]"}));
  EXPECT_EQ(run.shown[1].message,
            "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:");
  EXPECT_EQ(run.shown[1].buttons, (std::vector<std::string>{"OK [default]"}));
  EXPECT_EQ(run.shown[2].icon, "dialog-question");
  EXPECT_EQ(run.shown[2].message, "Delete old database");
  EXPECT_EQ(run.shown[2].buttons, (std::vector<std::string>{"Move to Trash [default]", "Quit [cancel]"}));
  EXPECT_EQ(run.shown[3].message, "The old database has been successfully moved to the Trash folder.");

  const auto names = Query(home.Store(), "SELECT name FROM clippingSetTable WHERE the_position >= 1 ORDER BY the_position");
  std::string listed;
  for (const auto& name : names) listed += (listed.empty() ? "" : "\\n") + name;
  EXPECT_EQ(run.shown[1].explanation, listed);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(ImportedPreference(home), 1);
  EXPECT_FALSE(fs::exists(home.OldFolder()));
  EXPECT_TRUE(fs::exists(home.Trash() / "files" / "Kepla Clippings.clipdb" / "Clippings Database"));
  EXPECT_TRUE(fs::exists(home.Trash() / "info" / "Kepla Clippings.clipdb.trashinfo"));

  // A picture of the first window, kept for the README when asked for.
  ASSERT_EQ(e2e::ReadFile(shot).substr(1, 3), "PNG");
  if (const char* keep = std::getenv("KEPLA_FIRST_DIALOG_PNG")) {
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  }
}

TEST_F(Desktop, EscapeDeclinesAndChangesNothing) {
  // Escape presses Cancel. (Where there is no cancel button it closes the
  // window: the failure window below.)
  ScratchHome home("desktop-escape");
  MakeSample({"--folder", home.Config().string(), "--sets", "2"});
  const DesktopRun declined = RunOnDesktop(home, "Escape");
  EXPECT_EQ(declined.result.out, "exit 0\n") << declined.result.err;
  ASSERT_EQ(declined.shown.size(), 1u);
  EXPECT_FALSE(fs::exists(home.Store()));
  EXPECT_EQ(ImportedPreference(home), -1);
  EXPECT_TRUE(fs::exists(home.OldFolder() / "Clippings Database"));
}

TEST_F(Desktop, FailedImportShowsTheFailureWindow) {
  ScratchHome home("desktop-failure");
  fs::create_directories(home.OldFolder());
  std::ofstream(home.OldFolder() / "Clippings Database") << "this is no database at all";
  const DesktopRun run = RunOnDesktop(home, "Return Escape");
  EXPECT_EQ(run.result.out, "exit 0\n") << run.result.err;
  ASSERT_EQ(run.shown.size(), 2u) << run.result.err;
  EXPECT_EQ(run.shown[1].icon, "dialog-information");
  EXPECT_EQ(run.shown[1].message, "The import failed for unknown reasons.");
  EXPECT_EQ(run.shown[1].explanation, "Please contact support@tumblewick.example");
  EXPECT_EQ(run.shown[1].buttons, (std::vector<std::string>{"Quit [default]"}));
  EXPECT_EQ(ImportedPreference(home), -1);
  EXPECT_TRUE(fs::exists(home.OldFolder() / "Clippings Database"));
  EXPECT_TRUE(fs::exists(home.Crashes()));
}

TEST_F(Desktop, CrashWindowTakesItsMnemonics) {
  for (const auto& [key, name] : {std::pair{"alt+q", "Quit"}, std::pair{"alt+i", "Ignore"}}) {
    ScratchHome home(std::string("desktop-crash-") + name);
    // A preference that is not a Boolean cannot be read: nothing in the flow handles that.
    std::ofstream(home.Config() / "com.tumblewick.Kepla.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>Did import v4 db</key><string>yes</string>\n</dict>\n</plist>\n";
    const DesktopRun run = RunOnDesktop(home, key);
    EXPECT_EQ(run.result.out, "exit 0\n") << name << run.result.err;
    ASSERT_EQ(run.shown.size(), 1u) << name << run.result.err;
    EXPECT_EQ(run.shown[0].message, "Unhandled Internal Error (exception)") << name;
    EXPECT_EQ(run.shown[0].buttons, (std::vector<std::string>{"_Quit [default]", "_Ignore [cancel]"})) << name;
    EXPECT_TRUE(fs::exists(home.Crashes())) << name;
  }
}

TEST_F(Desktop, InstalledProgramLoadsItsWindowModule) {
  ScratchHome home("desktop-installed");
  MakeSample({"--folder", home.Config().string(), "--sets", "2"});
  const fs::path prefix = home.Root() / "prefix";
  const std::string install = "cmake --install '" + std::string(BINARY_DIR) + "' --prefix '" + prefix.string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const fs::path program = prefix / "bin" / "kepla-migrator";
  const fs::path module = prefix / "lib" / "kepla-migrator" / "kepla-migrator-windows.so";
  ASSERT_TRUE(fs::is_regular_file(module));

  const DesktopRun shown = RunOnDesktop(home, "Escape", {"--dialogs=window"}, {}, program.string());
  EXPECT_EQ(shown.result.out, "exit 0\n") << shown.result.err;
  ASSERT_EQ(shown.shown.size(), 1u) << shown.result.err;
  EXPECT_EQ(shown.shown[0].message, "Kepla 4 to Kepla 5 Migration");

  // Without the module the terminal asks, even on a working display.
  fs::remove(module);
  const DesktopRun asked = RunOnDesktop(home, "", {"--dialogs=window"}, {}, program.string());
  EXPECT_EQ(asked.shown.size(), 0u);
  EXPECT_TRUE(Has(asked.result.out + asked.result.err, "Your choice (1-2, Return = Proceed): "))
      << asked.result.out << asked.result.err;
  EXPECT_TRUE(Has(asked.result.out, "exit 0\n")) << asked.result.err;
  EXPECT_TRUE(fs::exists(home.OldFolder() / "Clippings Database"));
}

TEST(DesktopFallback, WithoutAUsableDisplayTheTerminalAsks) {
  struct Case {
    const char* name;
    std::vector<std::string> display;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no display named", {}, {}},
      {"no display named, windows asked for", {}, {"--dialogs=window"}},
      {"a display that refuses the connection", {"DISPLAY=:4999"}, {}},
      {"the terminal asked for", {"DISPLAY=:4999"}, {"--dialogs=terminal"}},
  };
  for (const auto& c : cases) {
    ScratchHome home(std::string("fallback-") + std::to_string(&c - cases));
    MakeSample({"--folder", home.Config().string(), "--sets", "2"});
    const Result run = RunWithDisplay(home, c.display, c.args, {"1", "", "2"});
    EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
    EXPECT_TRUE(Has(run.out, "[Note] Kepla 4 to Kepla 5 Migration\n")) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, "  1) Proceed\n  2) Cancel\nYour choice (1-2, Return = Proceed): ")) << c.name;
    EXPECT_EQ(ImportedPreference(home), 1) << c.name;
  }
}

TEST(DesktopFallback, UnknownDialogFormIsRefused) {
  ScratchHome home("fallback-unknown");
  const Result run = RunWithDisplay(home, {}, {"--dialogs=popup"}, {});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(Has(run.err, "--dialogs")) << run.err;
  EXPECT_EQ(run.out, "");
}

// The value of the line that starts with key, without the key.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

TEST(DesktopEntry, ValidatesAndIsInstalledBesideTheProgram) {
  const fs::path entry = fs::path(SOURCE_DIR) / "data" / "kepla-migrator.desktop";
  if (!fs::exists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
  const std::string text = e2e::ReadFile(entry);
  for (const char* line : {"Exec=kepla-migrator %f\n", "Terminal=false\n", "Type=Application\n",
                           "Name=Kepla Migrator\n", "Categories=Utility;\n"}) {
    EXPECT_TRUE(Has(text, line)) << line;
  }
  // Folders and SQLite files (as shared-mime-info names them, and its alias), nothing else.
  EXPECT_EQ(EntryValue(text, "MimeType="), "inode/directory;application/vnd.sqlite3;application/x-sqlite3;");

  // Installed, Exec and TryExec name the installed program by its full path, quoted in Exec
  // where the path needs it, with " and $ escaped inside the quotes and the escape doubled.
  struct Case {
    const char* name;
    std::string folder, exec, tryExec;
  };
  ScratchHome home("install");
  const std::string root = home.Root().string();
  const Case cases[] = {
      {"plain prefix", "prefix", root + "/prefix/bin/kepla-migrator", root + "/prefix/bin/kepla-migrator"},
      {"prefix with a space", "pre fix", "\"" + root + "/pre fix/bin/kepla-migrator\"",
       root + "/pre fix/bin/kepla-migrator"},
      {"prefix with a dollar and a quote", "a$b\"c", "\"" + root + "/a\\\\$b\\\\\"c/bin/kepla-migrator\"",
       root + "/a$b\"c/bin/kepla-migrator"},
  };
  for (const Case& c : cases) {
    const fs::path prefix = home.Root() / c.folder;
    const std::string install = "cmake --install '" + std::string(BINARY_DIR) + "' --prefix '" + prefix.string() +
                                "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << c.name;
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "kepla-migrator")) << c.name;
    const fs::path installed = prefix / "share" / "applications" / "kepla-migrator.desktop";
    EXPECT_EQ(std::system(("desktop-file-validate '" + installed.string() + "'").c_str()), 0) << c.name;
    const std::string installedText = e2e::ReadFile(installed);
    EXPECT_EQ(EntryValue(installedText, "Exec="), c.exec + " %f") << c.name;
    EXPECT_EQ(EntryValue(installedText, "TryExec="), c.tryExec) << c.name;
    std::string expected = text;
    expected.replace(expected.find("Exec=kepla-migrator %f\n"), std::string("Exec=kepla-migrator %f\n").size(),
                     "Exec=" + c.exec + " %f\nTryExec=" + c.tryExec + "\n");
    EXPECT_EQ(installedText, expected) << c.name;

    // The Exec line, its doubled escapes undone, is a shell command for the installed program.
    std::string command = EntryValue(installedText, "Exec=");
    for (size_t at = 0; (at = command.find("\\\\", at)) != std::string::npos; ++at) command.erase(at, 1);
    command.replace(command.find("%f"), 2, "--version");
    const Result run = e2e::Process(home, "/bin/sh", {"-c", command}, {}).Finish();
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << command << "\n" << run.err;
    EXPECT_EQ(run.out.rfind("Kepla Migrator ", 0), 0u) << c.name << ": " << run.out;
  }
}

}  // namespace
