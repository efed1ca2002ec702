// The dialogs as windows on a real X display (Xvfb), answered with key presses,
// the fall-back to the terminal, and the desktop entry with its install rule.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FakeBundle.h"
#include "support/MigratorRunner.h"
#include "support/Output.h"
#include "support/Query.h"
#include "support/Stores.h"

namespace {

using testsupport::Query;

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;

constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";
constexpr const char* kXvfbRunAndWait =
    "xvfb-run \"$@\"; status=$?; n=0; "
    "while pgrep -x Xvfb >/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.05; done; exit $status";

using testsupport::Has;

void MakeSample(const std::vector<std::string>& args) {
  std::string command = std::string("'") + MAKE_V4_SAMPLE_PATH + "'";
  for (const auto& a : args) command += " '" + a + "'";
  ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
}

// One shown window as the program dumped it from its widgets, and where it lay on the screen.
struct Shown {
  std::string icon, message, explanation;
  // A listed explanation: its rows, the height of one row and of one line of its text, and
  // the scroll bars drawn ("vertical", "horizontal", both or "none").
  int listRows = 0, rowHeight = 0, lineHeight = 0;
  std::string scrollBars;
  std::string messageLeft, explanationLeft;  // where the texts begin, from the window's left
  std::vector<std::string> buttons;  // left to right
  std::string defaultWidget, suggested, focus;
  int x = 0, y = 0, width = 0, height = 0, screenWidth = 0, screenHeight = 0;
};

// "window N X Y WIDTH HEIGHT SCREENWIDTH SCREENHEIGHT" lines from the session script.
void ReadGeometry(const fs::path& file, std::vector<Shown>& shown) {
  std::istringstream lines(e2e::ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string word;
    size_t n = 0;
    Shown geometry;
    if (!(fields >> word >> n >> geometry.x >> geometry.y >> geometry.width >> geometry.height >>
          geometry.screenWidth >> geometry.screenHeight) ||
        n == 0 || n > shown.size()) {
      continue;
    }
    Shown& window = shown[n - 1];
    window.x = geometry.x;
    window.y = geometry.y;
    window.width = geometry.width;
    window.height = geometry.height;
    window.screenWidth = geometry.screenWidth;
    window.screenHeight = geometry.screenHeight;
  }
}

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
    if (line.rfind("list: ", 0) == 0) {
      Shown& list = shown.back();
      char bars[64] = "";
      std::sscanf(line.c_str(), "list: %d rows of %d px, text line %d px, scroll bars: %63[^\n]", &list.listRows,
                  &list.rowHeight, &list.lineHeight, bars);
      list.scrollBars = bars;
    }
    if (line.rfind("left edges: message ", 0) == 0) {
      const std::string edges = value("left edges: message ");
      const size_t comma = edges.find(", explanation ");
      shown.back().messageLeft = edges.substr(0, comma);
      if (comma != std::string::npos) shown.back().explanationLeft = edges.substr(comma + 14);
    }
    if (line.rfind("button: ", 0) == 0) shown.back().buttons.push_back(value("button: "));
    if (line.rfind("default widget: ", 0) == 0) shown.back().defaultWidget = value("default widget: ");
    if (line.rfind("suggested: ", 0) == 0) shown.back().suggested = value("suggested: ");
    if (line.rfind("focus: ", 0) == 0) shown.back().focus = value("focus: ");
  }
  ReadGeometry(fs::path(file.string() + ".geometry"), shown);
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
                                   // xvfb-run stops its server without waiting for it: the shell waits,
                                   // so the server removes its lock file and socket before the
                                   // namespace's end would kill it.
                                   "sh", "-c", kXvfbRunAndWait, "sh", "-a", "-s", "-screen 0 1024x768x24",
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
  // Left to right as GTK's dialogs have them: the default at the right end.
  EXPECT_EQ(run.shown[0].buttons, (std::vector<std::string>{"Cancel [cancel]", "Proceed [default]"}));
  EXPECT_EQ(run.shown[1].message,
            "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:");
  EXPECT_EQ(run.shown[1].buttons, (std::vector<std::string>{"OK [default]"}));
  EXPECT_EQ(run.shown[2].icon, "dialog-question");
  EXPECT_EQ(run.shown[2].message, "Delete old database");
  EXPECT_EQ(run.shown[2].buttons, (std::vector<std::string>{"Quit [cancel]", "Move to Trash [default]"}));
  EXPECT_EQ(run.shown[3].message, "The old database has been successfully moved to the Trash folder.");
  // Return presses the default button, so each window marks it: GTK's default, the
  // suggested action, and the focus drawn on it.
  for (const Shown& window : run.shown) {
    const std::string label = window.buttons.back().substr(0, window.buttons.back().find(" ["));
    EXPECT_EQ(window.defaultWidget, label) << window.message;
    EXPECT_EQ(window.suggested, label) << window.message;
    EXPECT_EQ(window.focus, label + " (drawn)") << window.message;
    // The heading and the text or list below it begin at one edge.
    EXPECT_NE(window.messageLeft, "") << window.message;
    EXPECT_EQ(window.explanationLeft, window.messageLeft) << window.message;
  }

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
    EXPECT_EQ(run.shown[0].buttons, (std::vector<std::string>{"_Ignore [cancel]", "_Quit [default]"})) << name;
    EXPECT_TRUE(fs::exists(home.Crashes())) << name;
  }
}

// The name of one set (recID 0: of every set) as an SQL expression.
void SetName(const fs::path& database, int recID, const std::string& sql) {
  testsupport::Execute(database, "UPDATE clippingSetTable SET name = " + sql +
                                     (recID > 0 ? " WHERE RecID = " + std::to_string(recID) : ""));
}

// The explanation as the terminal printed it: the lines between the message and the buttons.
std::string TerminalExplanation(const std::string& out, const std::string& message) {
  const size_t start = out.find(message + "\n\n");
  if (start == std::string::npos) return "";
  const size_t from = start + message.size() + 2;
  const size_t end = out.find("\n\n  1) ", from);
  return end == std::string::npos ? "" : out.substr(from, end - from);
}

TEST_F(Desktop, TextFromTheOldFileIsShownAsOnTheTerminal) {
  ScratchHome home("desktop-file-text");
  MakeSample({"--folder", home.Config().string(), "--sets", "5"});
  const fs::path database = home.OldFolder() / "Clippings Database";
  SetName(database, 1, "CAST(X'4F6E650D54776F' AS TEXT)");  // "One", CR, "Two"
  SetName(database, 2, "CAST(X'E280AE6364' AS TEXT)");      // right-to-left override, "cd"
  SetName(database, 3, "CAST(X'C29B324A1B5D' AS TEXT)");    // C1 CSI, "2J", ESC "]"
  SetName(database, 4, "CAST(X'636166E9' AS TEXT)");        // "caf", Latin-1 e acute
  SetName(database, 5, "CAST(X'412009E281A642' AS TEXT)");  // "A", tab, left-to-right isolate, "B"
  const std::string expected =
      "One^MTwo (from Kepla 4)\n\\u{202E}cd (from Kepla 4)\n\\u{9B}2J^[] (from Kepla 4)\n"
      "caf\\xE9 (from Kepla 4)\nA ^I\\u{2066}B (from Kepla 4)";
  const std::string message =
      "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:";

  const Result terminal = e2e::Run(home, {"--dialogs=terminal"}, {"1", "", "2"});
  EXPECT_EQ(terminal.exitCode, 0) << terminal.err;
  EXPECT_EQ(TerminalExplanation(terminal.out, message), expected) << terminal.out;

  // Again, now in windows: the same names, one line each, the program's own suffix after each.
  const DesktopRun run = RunOnDesktop(home, "Return Return Escape");
  EXPECT_EQ(run.result.out, "exit 0\n") << run.result.err;
  ASSERT_EQ(run.shown.size(), 3u) << run.result.err;
  EXPECT_EQ(run.shown[1].message, message);
  std::string shown = run.shown[1].explanation;
  for (size_t at = 0; (at = shown.find("\\n", at)) != std::string::npos;) shown.replace(at, 2, "\n");
  EXPECT_EQ(shown, expected);
}

// A name of plain letters as the list shows it: beyond 100 characters its first 60, "…", its last 39.
std::string Shortened(const std::string& name) {
  if (name.size() <= 100) return name;
  return name.substr(0, 60) + "\xE2\x80\xA6" + name.substr(name.size() - 39);
}

// A name of 100,000 letters without a blank among 200 sets: listed at once, shortened on the
// terminal and in the window alike, and stored whole; a signal at the window ends the run.
TEST_F(Desktop, AVeryLongNameIsShownShortenedAndTheWindowStillAnswersSignals) {
  ScratchHome home("desktop-long-name");
  MakeSample({"--folder", home.Config().string(), "--sets", "200"});
  SetName(home.OldFolder() / "Clippings Database", 1, "replace(hex(zeroblob(50000)), '0', 'W')");
  const std::string stored = std::string(100000, 'W') + " (from Kepla 4)";
  const std::string shown = std::string(60, 'W') + "\xE2\x80\xA6" + std::string(24, 'W') + " (from Kepla 4)";
  const std::string message =
      "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:";

  const Result terminal = e2e::Run(home, {"--dialogs=terminal"}, {"1", "", "2"});
  EXPECT_EQ(terminal.exitCode, 0) << terminal.err;
  const std::string listed = TerminalExplanation(terminal.out, message);
  // Compared by their beginnings, so that a failure does not print the whole name.
  EXPECT_EQ(listed.substr(0, listed.find('\n')).substr(0, 200), shown);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 199);

  // Import again, then the signal once the list's window is up.
  const DesktopRun run = RunOnDesktop(home, "Return SIGTERM");
  EXPECT_EQ(run.result.out, "exit 143\n") << run.result.err;
  ASSERT_EQ(run.shown.size(), 2u) << run.result.err;
  EXPECT_EQ(run.shown[1].explanation.substr(0, run.shown[1].explanation.find("\\n")).substr(0, 200), shown);
  const auto names = Query(home.Store(), "SELECT name FROM clippingSetTable WHERE name LIKE 'WWW%'");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0] == stored && names[1] == stored) << "the stored names are not the whole name";
}

// The new names are listed one a row, each whole on its row, in a list that fits the screen and
// draws the scroll bars it needs.
TEST_F(Desktop, ListedNamesTakeOneRowEachAndTheListScrolls) {
  const std::string longName =
      "'Meeting notes and drafts for the quarterly planning review of project ' || RecID || "
      "' with everyone from the design team'";
  struct Case {
    const char* name;
    int sets;
    std::string names;     // an SQL expression; empty keeps the sample's
    int recID;             // the set it names; 0 for all
    const char* scrollBars;
  };
  const Case cases[] = {
      {"three names", 3, "", 0, "none"},
      {"a name of 300 letters without a blank", 1, "'" + std::string(300, 'W') + "'", 1, "horizontal"},
      {"sixty names", 60, "", 0, "vertical"},
      {"three hundred long names", 300, longName, 0, "vertical"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home(std::string("desktop-list-") + std::to_string(&c - cases));
    MakeSample({"--folder", home.Config().string(), "--sets", std::to_string(c.sets), "--clippings", "1"});
    if (!c.names.empty()) SetName(home.OldFolder() / "Clippings Database", c.recID, c.names);
    // Return on the list still reaches its button: the offer to move the old database follows.
    const DesktopRun run = RunOnDesktop(home, "Return Return Escape");
    EXPECT_EQ(run.result.out, "exit 0\n") << run.result.err;
    ASSERT_EQ(run.shown.size(), 3u) << run.result.err;
    const Shown& list = run.shown[1];
    ASSERT_GT(list.screenWidth, 0) << "no geometry recorded";
    EXPECT_GE(list.x, 0);
    EXPECT_GE(list.y, 0);
    EXPECT_LE(list.x + list.width, list.screenWidth) << list.width;
    EXPECT_LE(list.y + list.height, list.screenHeight) << list.height;
    // The same text, a name too long to read on one line shortened in its middle.
    const auto names =
        Query(home.Store(), "SELECT name FROM clippingSetTable WHERE the_position >= 1 ORDER BY the_position");
    std::string listed;
    for (const auto& name : names) listed += (listed.empty() ? "" : "\\n") + Shortened(name);
    EXPECT_EQ(list.explanation, listed);
    EXPECT_EQ(names.size(), static_cast<size_t>(c.sets));
    // One row a name, one line high.
    EXPECT_EQ(list.listRows, c.sets);
    EXPECT_GT(list.lineHeight, 0);
    EXPECT_LT(list.rowHeight, 2 * list.lineHeight) << "a row holds more than one line";
    EXPECT_EQ(list.scrollBars, c.scrollBars);
  }
}

// A termination signal while a window waits ends the run as it does at a terminal dialog:
// no answer, the quit path (the main application started again), 128 + the signal.
TEST_F(Desktop, TerminationSignalAtAWindowEndsTheRun) {
  for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(name);
    ScratchHome home(std::string("desktop-signal-") + name);
    MakeSample({"--folder", home.Config().string(), "--sets", "2"});
    const fs::path bundle = fakebundle::Install(home.Root() / "Applications", FAKE_KEPLA_PATH);
    // The stand-in runs before the migrator looks for it, in the same namespace.
    const std::string session = "'" + (bundle / "Contents" / "MacOS" / "Kepla").string() +
                                "' & while [ ! -s \"$FAKE_KEPLA_RECORD\" ]; do sleep 0.05; done; exec \"$0\"";
    // Proceed, then the signal while the list of new sets is shown.
    const DesktopRun run =
        RunOnDesktop(home, std::string("Return ") + name, {"-c", session, KEPLA_MIGRATOR_PATH}, {}, "/bin/sh");
    EXPECT_EQ(run.result.out, "exit " + std::to_string(128 + signal) + "\n") << run.result.err;
    ASSERT_EQ(run.shown.size(), 2u) << run.result.err;
    EXPECT_EQ(run.shown[1].message,
              "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:");
    // Quit for the import, started again on the way out.
    const auto records = fakebundle::WaitForRecords(home.Record(), 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].rfind("term ", 0), 0u);
    EXPECT_EQ(records[2].rfind("start ", 0), 0u);
    // The import was recorded before the list was shown; the offer to move it never came.
    EXPECT_EQ(ImportedPreference(home), 1);
    EXPECT_TRUE(fs::exists(home.OldFolder() / "Clippings Database"));
  }
}

// A signal that lands after the last look at the pending flag, just before the window is up,
// still closes the window at once: the run unwinds on the main thread, as at any window,
// rather than waiting for an answer (or, later, for the watch beside a window being laid out).
TEST_F(Desktop, SignalJustBeforeAWindowEndsTheRun) {
  for (const char* window : {"ask", "message"}) {
    SCOPED_TRACE(window);
    ScratchHome home(std::string("desktop-signal-before-") + window);
    const DesktopRun run = RunOnDesktop(home, "", {window}, {}, WINDOW_PROBE_PATH);
    EXPECT_EQ(run.result.out, "the window closed and the run unwound\nexit 143\n") << run.result.err;
    EXPECT_EQ(run.shown.size(), 1u) << "the window was never shown";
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
