// The real program seen from outside: what it prints when the old database holds
// bytes that a terminal would take as commands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/MigratorRunner.h"

namespace {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;

void MakeSample(const fs::path& folder) {
  const std::string command =
      std::string("'") + MAKE_V4_SAMPLE_PATH + "' --folder '" + folder.string() + "' --sets 1 --clippings 1 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void Exec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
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
    Exec(home.OldFolder() / "Clippings Database",
         std::string("UPDATE clippingSetTable SET ") + c.column + " = " + kHostile);
    const Result result = e2e::Run(home, {}, {"1", "", "2"});
    EXPECT_EQ(result.exitCode, 0) << c.name;
    const std::string& text = result.*c.stream;
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.name << ":\n" << text;
    EXPECT_EQ(result.out.find_first_of("\x1b\x07"), std::string::npos) << c.name;
    EXPECT_EQ(result.err.find_first_of("\x1b\x07"), std::string::npos) << c.name;
  }
}

}  // namespace
