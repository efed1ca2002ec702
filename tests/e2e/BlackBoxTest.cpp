// The real program seen from outside: what it prints when the old database holds
// bytes that a terminal would take as commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/MigratorRunner.h"
#include "support/Query.h"

namespace {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;
using testsupport::Execute;

void MakeSample(const fs::path& folder) {
  const std::string command =
      std::string("'") + MAKE_V4_SAMPLE_PATH + "' --folder '" + folder.string() + "' --sets 1 --clippings 1 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// ESC [ 2 J clears the screen; BEL rings.
const char kHostile[] = "CAST(X'1B5B324A07' AS TEXT)";

TEST(BlackBox, ControlBytesFromTheOldFileNeverReachTheTerminal) {
  struct Case {
    const char* name;
    const char* column;  // of the old set row
    std::string Result::*stream;
    const char* shown;  // what the terminal gets instead
  };
  const Case cases[] = {
      // The set's name is listed by the success dialog on standard output.
      {"name in the success dialog", "name", &Result::out, "^[[2J^G (from Kepla 4)"},
      // A date that is no date fails the import; the debug log on standard error quotes it.
      {"date in the debug log", "creationDateTime", &Result::err, "\"^[[2J^G\", which is not a date-time"},
  };
  for (const auto& c : cases) {
    ScratchHome home(std::string("blackbox-control-") + c.column);
    MakeSample(home.Config());
    Execute(home.OldFolder() / "Clippings Database",
            std::string("UPDATE clippingSetTable SET ") + c.column + " = " + kHostile);
    const Result result = e2e::Run(home, {}, {"1", "", "2"});
    EXPECT_EQ(result.exitCode, 0) << c.name;
    const std::string& text = result.*c.stream;
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.name << ":\n" << text;
    EXPECT_EQ(result.out.find_first_of("\x1b\x07"), std::string::npos) << c.name;
    EXPECT_EQ(result.err.find_first_of("\x1b\x07"), std::string::npos) << c.name;
  }
}

// C1 controls, stray bytes, direction overrides and line breaks from the old file: shown
// in their visible form on both streams, never as the bytes themselves.
TEST(BlackBox, EveryControlAndStrayByteFromTheOldFileIsShownVisibly) {
  struct Case {
    const char* name;
    const char* column;
    const char* value;  // SQL
    std::string Result::*stream;
    std::string shown;
    std::string raw;  // must reach neither stream
  };
  const Case cases[] = {
      {"C1 CSI in a name", "name", "CAST(X'C29B324A' AS TEXT)", &Result::out, "\n\\u{9B}2J (from Kepla 4)\n",
       "\xc2\x9b"},
      {"raw CSI byte in a name", "name", "CAST(X'9B324A' AS TEXT)", &Result::out, "\n\\x9B2J (from Kepla 4)\n",
       "\x9b"},
      {"right-to-left override in a name", "name", "CAST(X'E280AE414243' AS TEXT)", &Result::out,
       "\n\\u{202E}ABC (from Kepla 4)\n", "\xe2\x80\xae"},
      {"CR in a name", "name", "CAST(X'4F6E650D54776F' AS TEXT)", &Result::out, "\nOne^MTwo (from Kepla 4)\n",
       "One\r"},
      {"LF in a name", "name", "CAST(X'4F6E650A54776F' AS TEXT)", &Result::out, "\nOne^JTwo (from Kepla 4)\n",
       "One\nTwo"},
      {"LF and Latin-1 in a date", "creationDateTime", "CAST(X'310AE9' AS TEXT)", &Result::err,
       "\"1^J\\xE9\", which is not a date-time", "1\n\xe9"},
      {"C1 OSC in a date", "creationDateTime", "CAST(X'C29D30' AS TEXT)", &Result::err,
       "\"\\u{9D}0\", which is not a date-time", "\xc2\x9d"},
  };
  for (const auto& c : cases) {
    ScratchHome home(std::string("blackbox-visible-") + std::to_string(&c - cases));
    MakeSample(home.Config());
    Execute(home.OldFolder() / "Clippings Database",
            std::string("UPDATE clippingSetTable SET ") + c.column + " = " + c.value);
    const Result result = e2e::Run(home, {}, {"1", "", "2"});
    EXPECT_EQ(result.exitCode, 0) << c.name;
    const std::string& text = result.*c.stream;
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.name << ":\n" << text;
    EXPECT_EQ(result.out.find(c.raw), std::string::npos) << c.name;
    EXPECT_EQ(result.err.find(c.raw), std::string::npos) << c.name;
  }
}

TEST(BlackBox, APathWithALineBreakStaysOneDebugLine) {
  ScratchHome home("blackbox-path-line");
  const fs::path folder = home.Home() / "Old\nClips\xe9";
  MakeSample(folder);
  const fs::path file = folder / "Kepla Clippings.clipdb" / "Clippings Database";
  const Result result = e2e::Run(home, {file.string()}, {"1", "", "2"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string line =
      "dropped db folder: " + (home.Home() / "Old^JClips\\xE9" / "Kepla Clippings.clipdb").string() + "\n";
  EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Old\n"), std::string::npos) << result.err;
}

}  // namespace
