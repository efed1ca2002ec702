// The real kepla-migrator against real files in a scratch home: dialogs answered on
// standard input, the store, the preferences, the Trash, crash logs and the main application.
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeBundle.h"
#include "support/MigratorRunner.h"
#include "support/Output.h"
#include "support/Query.h"
#include "support/Stores.h"

namespace {

using testsupport::Execute;
using testsupport::Query;

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;

// The start of the dialog that lists the imported sets; its presence marks a successful import,
// and the names follow it.
const std::string kSuccess =
    "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:";
// Appears in the first confirmation only when a running main application was found, between the
// description and the choices.
const std::string kQuitSentence = "Kepla will be quit briefly while the migration is performed.";
// First dialog when no earlier import is recorded; output must start with it, prompt included,
// where Return means Proceed.
const std::string kD2 =
    "\n[Note] Kepla 4 to Kepla 5 Migration\n\n"
    "This program adds all clipping sets from Kepla 4 to Kepla 5's sets.\n\n"
    "  1) Proceed\n  2) Cancel\nYour choice (1-2, Return = Proceed): ";
// First dialog when the preference records an earlier import; the prompt is left out, so only the
// text and the choices are matched.
const std::string kD1 =
    "\n[Note] Kepla 4 to Kepla 5 Migration\n\n"
    "You appear to have imported your old clippings already once.\n\n"
    "If you repeat this process now, you could end up with duplicate sets. You can remove unwanted sets by using "
    "Kepla's \"Manage clip sets\" menu command.\n\n"
    "  1) Import again\n  2) Cancel\n";
// Shown when the old folder is found only in the Trash's files folder: 1 imports from there, 2
// quits.
const std::string kP1 =
    "\n[Note] Trashed database found\n\n"
    "There is no Kepla 4 database in its original location (Preferences folder), but there is one in the "
    "Trash.\n\nWould you like to import the clippings from the trashed database?\n\n"
    "  1) Use Trashed Database\n  2) Quit\n";
// Shown when neither the Preferences folder nor the Trash holds the old folder; with its single
// choice, Return also quits.
const std::string kP2 =
    "\n[Note] Database not found\n\n"
    "There appears to be no Kepla 4 database, neither in the Preferences nor in the Trash folder.\n\n"
    "  1) Quit\nYour choice (1, Return = Quit): ";
// The dialog of a failed import, expected by tests whose causes range from a file that is no
// database to a refused store.
const std::string kP3 =
    "\n[Note] The import failed for unknown reasons.\n\nPlease contact support@tumblewick.example\n\n  1) Quit\n";
// The offer after a successful import from the Preferences folder; it is not shown when the
// database came from the Trash.
const std::string kP6 =
    "\n[Question] Delete old database\n\n"
    "Since you've successfully imported the old clippings database, you can now delete the old files to save "
    "space on your disk.\n\nDo you want to move the old database in the Preferences folder to the Trash now?\n\n"
    "  1) Move to Trash\n  2) Quit\n";
// Shown once the old folder was moved; a failed move shows a different note.
const std::string kP7 =
    "\n[Note] The old database has been successfully moved to the Trash folder.\n\n"
    "Before you empty your trash, make sure Kepla 5 has properly imported your old clippings.\n\n  1) Quit\n";
const std::string kRestartFailed = "Could not restart Kepla for some unknown reason. Please restart it yourself.";

using testsupport::Has;

// Writes a version-4 database with the sample builder.
void MakeSample(const std::vector<std::string>& args) {
  // Each argument is single-quoted so paths with spaces stay one word for the shell, and the
  // builder's output is discarded. A nonzero exit is a fatal failure that returns from this helper
  // only.
  std::string command = std::string("'") + MAKE_V4_SAMPLE_PATH + "'";
  for (const auto& a : args) command += " '" + a + "'";
  ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
}

using testsupport::ListedNames;


// Names of the sets with a position of 1 or more, in position order; rows with a lower position
// are left out.
std::vector<std::string> StoredSetNames(const ScratchHome& home) {
  return Query(home.Store(), "SELECT name FROM clippingSetTable WHERE the_position >= 1 ORDER BY the_position");
}

// Every row of the three data tables, as text: what must not change after a failed import.
std::vector<std::string> StoreSnapshot(const ScratchHome& home) {
  std::vector<std::string> all;
  // Sets are compared field by field, clippings and flavors only by their counts.
  for (const char* sql : {"SELECT ID || '|' || the_position || '|' || name || '|' || modificationDateTime "
                          "FROM clippingSetTable ORDER BY ID",
                          "SELECT count(*) FROM clippingTable", "SELECT count(*) FROM clippingFlavorTable"}) {
    auto rows = Query(home.Store(), sql);
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

// The tests read 1 and 0 for a recorded true and false, and -1 where nothing was recorded, as in a
// home with no preferences file.
int ImportedPreference(const ScratchHome& home) {
  return testsupport::ImportedPreference(home.Config() / "com.tumblewick.Kepla.plist");
}

// The extra KeepMe key lets a test check that rewriting the preference keeps the other keys.
void WritePreferences(const ScratchHome& home, bool imported) {
  std::ofstream(home.Config() / "com.tumblewick.Kepla.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "  <key>Did import v4 db</key>"
      << (imported ? "<true/>" : "<false/>") << "\n  <key>KeepMe</key><string>yes</string>\n</dict>\n</plist>\n";
}

class Migrator : public ::testing::Test {
 protected:
  // Each test's home is named after the test, so fixtures never share a folder.
  Migrator() : home_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  void TearDown() override {
    // Our own children; what the migrator relaunched ends with the home's namespace.
    fakes_.clear();
  }

  // Starts the stand-in main application from its bundle, as our child.
  pid_t StartFake(const fs::path& bundle) {
    // The child's standard input is an empty pipe. The wait gives the program time to write its
    // start record before the Process is stored; the PID is read from the last record, and is -1
    // when none arrived.
    e2e::Process fake(home_, (bundle / "Contents" / "MacOS" / "Kepla").string(), {}, {});
    fakebundle::WaitForRecords(home_.Record(), 1);
    fakes_.push_back(std::move(fake));
    const auto records = fakebundle::Records(home_.Record());
    return records.empty() ? -1 : fakebundle::PidOf(records.back());
  }

  ScratchHome home_;
  std::vector<e2e::Process> fakes_;
};

// Answers: 1 proceeds, and the empty line takes the not-found dialog's default Quit. Standard
// error names both places searched, the Preferences folder and then the Trash's files folder.
TEST_F(Migrator, PlainLaunchWithoutDatabase) {
  const Result run = e2e::Run(home_, {}, {"1", ""});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind(kD2, 0), 0u) << run.out;
  EXPECT_FALSE(Has(run.out, kQuitSentence));
  EXPECT_TRUE(Has(run.out, kP2)) << run.out;
  EXPECT_TRUE(Has(run.err, "no db folder in " + home_.OldFolder().string())) << run.err;
  EXPECT_TRUE(Has(run.err, "no db folder in " + (home_.Trash() / "files" / "Kepla Clippings.clipdb").string()));
  EXPECT_FALSE(fs::exists(home_.Store()));
  EXPECT_EQ(ImportedPreference(home_), -1);
}

TEST_F(Migrator, DeclinedOrUnansweredConfirmationChangesNothing) {
  MakeSample({"--folder", home_.Config().string(), "--sets", "2"});
  // With no answers the child reads end of input at the first dialog, which declines it just as
  // Cancel does; one home serves both cases because neither changes anything.
  const std::pair<const char*, std::vector<std::string>> cases[] = {{"end of input", {}}, {"Cancel", {"2"}}};
  for (const auto& [name, answers] : cases) {
    const Result run = e2e::Run(home_, {}, answers);
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.out.rfind(kD2, 0), 0u) << name;
    // No further dialog means the run stopped at the confirmation.
    EXPECT_FALSE(Has(run.out, "1) Quit")) << name << run.out;
    EXPECT_TRUE(fs::exists(home_.OldFolder() / "Clippings Database")) << name;
    EXPECT_FALSE(fs::exists(home_.Store())) << name;
    EXPECT_EQ(ImportedPreference(home_), -1) << name;
  }
}

TEST_F(Migrator, SuccessfulImportFromThePreferencesFolder) {
  MakeSample({"--folder", home_.Config().string(), "--sets", "3", "--clippings", "4"});
  // Answers: 1 proceeds, the empty line confirms the list of sets, 1 moves the old folder to the
  // Trash, and the empty line quits.
  const Result run = e2e::Run(home_, {}, {"1", "", "1", ""});
  EXPECT_EQ(run.exitCode, 0) << run.err;

  const std::vector<std::string> listed = ListedNames(run.out);
  ASSERT_EQ(listed.size(), 3u) << run.out;
  // The suffix with its leading space is 15 characters, so a longer name has some original text
  // before it.
  for (const auto& name : listed) EXPECT_TRUE(name.size() > 15 && Has(name, " (from Kepla 4)")) << name;
  EXPECT_TRUE(Has(run.out, "  1) OK\nYour choice (1, Return = OK): ")) << run.out;
  EXPECT_TRUE(Has(run.out, kP6)) << run.out;
  EXPECT_TRUE(Has(run.out, kP7)) << run.out;
  EXPECT_EQ(StoredSetNames(home_), listed);
  EXPECT_EQ(ImportedPreference(home_), 1);

  // Moved to the Trash with its record of where it came from.
  EXPECT_FALSE(fs::exists(home_.OldFolder()));
  // The Trash follows the freedesktop.org layout: the folder goes under files, and an entry under
  // info records in its Path= line where the folder was.
  EXPECT_TRUE(fs::exists(home_.Trash() / "files" / "Kepla Clippings.clipdb" / "Clippings Database"));
  const std::string info = e2e::ReadFile(home_.Trash() / "info" / "Kepla Clippings.clipdb.trashinfo");
  EXPECT_TRUE(Has(info, "[Trash Info]")) << info;
  EXPECT_TRUE(Has(info, "Path=")) << info;
  // No temporary copy is left behind.
  for (const char* name : {"converted_kepla_vdb", "converted_kepla_vdb.blb", "converted_kepla_vdb.dat",
                           "converted_kepla_vdb.ind"}) {
    EXPECT_FALSE(fs::exists(home_.Temp() / name)) << name;
  }
  // A successful run writes no crash log.
  EXPECT_FALSE(fs::exists(home_.Crashes()));
}

TEST_F(Migrator, NamesHoldingANulImportWithEveryByte) {
  MakeSample({"--folder", home_.Config().string(), "--sets", "2", "--clippings", "2"});
  // The old database keeps names as blobs: a set and a clipping named with a NUL, a quote and 0xFF.
  const fs::path old = home_.OldFolder() / "Clippings Database";
  Execute(old,
          "UPDATE clippingSetTable SET name = x'4E00275AFF' WHERE RecID = (SELECT min(RecID) FROM clippingSetTable);"
          "UPDATE clippingTable SET name = x'00632700' WHERE RecID = (SELECT min(RecID) FROM clippingTable)");

  // Answers: proceed, confirm the list, then 2 to keep the old folder out of the Trash.
  const Result run = e2e::Run(home_, {}, {"1", "", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(Has(run.out, "The import failed")) << run.out;
  const std::vector<std::string> listed = ListedNames(run.out);
  ASSERT_EQ(listed.size(), 2u) << run.out;
  // The dialog shows the NUL and the stray byte in their visible forms.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "N^@'Z\\xFF (from Kepla 4)"), listed.end()) << run.out;
  EXPECT_EQ(ImportedPreference(home_), 1);
  EXPECT_FALSE(fs::exists(home_.Crashes()));

  // Stored as text, the NUL and what follows it included.
  const std::string setName = std::string("N\0'Z\xFF", 5) + " (from Kepla 4)";
  // Uppercase hex of each byte, high nibble first, as SQLite's hex() gives it; the name is built
  // with an explicit length so the embedded NUL and the bytes after it stay in it.
  std::string hex;
  for (const unsigned char c : setName) {
    static const char kHex[] = "0123456789ABCDEF";
    hex += {kHex[c >> 4], kHex[c & 0xF]};
  }
  // typeof(name) = 'text' shows the name was stored as text rather than as a blob, and comparing
  // hex covers every byte past the NUL.
  EXPECT_EQ(Query(home_.Store(), "SELECT count(*) FROM clippingSetTable WHERE typeof(name) = 'text' AND hex(name) = '" +
                                     hex + "'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Query(home_.Store(), "SELECT count(*) FROM clippingTable WHERE typeof(name) = 'text' AND "
                                 "hex(name) = '00632700'"),
            std::vector<std::string>{"1"});
}

TEST_F(Migrator, ImportAgainWhenAlreadyImported) {
  WritePreferences(home_, true);
  MakeSample({"--folder", home_.Config().string(), "--sets", "2", "--seed", "7"});

  // With the preference true the run opens with the import-again dialog; 2 cancels it before any
  // store is made.
  const Result declined = e2e::Run(home_, {}, {"2"});
  EXPECT_EQ(declined.out.rfind(kD1, 0), 0u) << declined.out;
  EXPECT_FALSE(fs::exists(home_.Store()));

  // The preference is already true: only a file written anew shows that the import recorded itself.
  const fs::path preferences = home_.Config() / "com.tumblewick.Kepla.plist";
  // Setting the file's time a day back lets a rewrite show through its time even when the contents
  // come out identical.
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(preferences, longAgo);
  const std::string before = e2e::ReadFile(preferences);
  // Answers: import again, confirm the list, then 2 so the old folder stays in place.
  const Result run = e2e::Run(home_, {}, {"1", "", "2"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind(kD1, 0), 0u) << run.out;
  EXPECT_EQ(ListedNames(run.out).size(), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, kP6));
  EXPECT_FALSE(Has(run.out, "moved to the Trash folder"));
  EXPECT_EQ(ImportedPreference(home_), 1);
  EXPECT_TRUE(fs::last_write_time(preferences) != longAgo || e2e::ReadFile(preferences) != before)
      << "the preference was not written";
  // The other keys in the preferences file survive the rewrite.
  EXPECT_TRUE(Has(e2e::ReadFile(home_.Config() / "com.tumblewick.Kepla.plist"), "KeepMe"));
  EXPECT_TRUE(fs::exists(home_.OldFolder() / "Clippings Database"));
}

TEST_F(Migrator, OpenedFileOrFolderNamesTheDatabaseFolder) {
  struct Case {
    const char* name;
    const char* opened;  // the file of the folder opened on the program; none: the folder itself
  };
  // Any file of the folder names it; the database read is always its "Clippings Database".
  for (const Case& c : {Case{"opened folder", nullptr}, Case{"opened file", "Clippings Database"},
                        Case{"opened side file", "Clippings Database.blb"}}) {
    // Each pass uses its own folder, but the home, its store and its preference carry over from
    // pass to pass.
    const fs::path folder = home_.Root() / "Elsewhere" / (std::string("Old ") + c.name);
    fs::create_directories(folder);
    MakeSample({"--output", (folder / "Clippings Database").string(), "--sets", "2"});
    // A side file that is no database: opening it must still read the folder's Clippings Database.
    std::ofstream(folder / "Clippings Database.blb") << "not the database";
    // A database in the Preferences folder must play no part.
    MakeSample({"--folder", home_.Config().string(), "--sets", "4", "--force"});
    const std::string arg = c.opened ? (folder / c.opened).string() : folder.string();

    // From the second pass on the preference records an import, so the first dialog is the
    // import-again one; 1 goes on at either dialog, so the same answers serve every pass.
    const Result run = e2e::Run(home_, {arg}, {"1", "", "1", ""});
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(ListedNames(run.out).size(), 2u) << c.name << run.out;
    EXPECT_FALSE(Has(run.out, kP3)) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, kP7)) << c.name << run.out;
    // Only an opened file is reported as a dropped folder; an opened folder is not.
    EXPECT_EQ(Has(run.err, "dropped db folder: " + folder.string()), c.opened != nullptr) << c.name << run.err;
    EXPECT_FALSE(fs::exists(folder)) << c.name;
    EXPECT_TRUE(fs::exists(home_.Trash() / "files" / folder.filename() / "Clippings Database.blb")) << c.name;
    EXPECT_TRUE(fs::exists(home_.OldFolder() / "Clippings Database")) << c.name;
  }
  // Three passes of 2 sets each, and none of the 4 sets in the Preferences folder's database.
  EXPECT_EQ(StoredSetNames(home_).size(), 6u);
}

TEST_F(Migrator, OptionsStandBeforeThePath) {
  MakeSample({"--folder", home_.Config().string(), "--sets", "2"});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;  // what each starts with, or holds
  };
  // Usage errors exit with 2; an empty expected prefix matches any output.
  const Case cases[] = {
      {"help after an option", {"--dialogs=terminal", "--help"}, 0, "Usage: kepla-migrator ", ""},
      {"version after an option", {"--dialogs=terminal", "--version"}, 0, "Kepla Migrator ", ""},
      {"unknown option", {"--dialogs=terminal", "--bogus"}, 2, "", "kepla-migrator: unknown option \"--bogus\"\nUsage: "},
      {"unknown option before a path", {"-x", home_.OldFolder().string()}, 2, "", "unknown option \"-x\""},
      {"empty path", {"--dialogs=terminal", ""}, 2, "",
       "kepla-migrator: an empty path names no folder or file (see --help)\n"},
      // A file name a glob picked up is shown, never obeyed by the terminal.
      {"unknown option with terminal controls", {"--dialogs=terminal", "-\x1b]0;T\x07\x1b[2J\xc2\x9b\r"}, 2, "",
       "kepla-migrator: unknown option \"-^[]0;T^G^[[2J\\u{9B}^M\"\nUsage: "},
  };
  for (const Case& c : cases) {
    // These answers would drive a whole import if one began; the check on [Note] shows that none
    // did.
    const Result run = e2e::Run(home_, c.args, {"1", "", "2"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.name << run.out;
    EXPECT_FALSE(Has(run.out, "[Note]")) << c.name << ": a migration started\n" << run.out;
    EXPECT_TRUE(Has(run.err, c.err)) << c.name << run.err;
    const bool raw = std::any_of(run.err.begin(), run.err.end(), [](char b) {
      const auto byte = static_cast<unsigned char>(b);
      return (byte < 0x20 && byte != '\n') || byte == 0x7f || byte >= 0x80;
    });
    EXPECT_FALSE(raw) << c.name << ": a raw control or byte on standard error\n" << run.err;
  }
  // None of the cases created a store or a crash log.
  EXPECT_FALSE(fs::exists(home_.Store()));
  EXPECT_FALSE(fs::exists(home_.Crashes()));

  // After "--" a folder whose name starts with "-" is opened, here relative to the working folder.
  const fs::path folder = home_.Root() / "-Old folder";
  fs::create_directories(folder);
  MakeSample({"--output", (folder / "Clippings Database").string(), "--sets", "3"});
  // The shell takes the root as $0, changes into it and execs the migrator with the remaining
  // words, so the relative path after -- is resolved there.
  const Result run = e2e::Process(home_, "/bin/sh",
                                  {"-c", "cd \"$0\" && exec \"$@\"", home_.Root().string(), KEPLA_MIGRATOR_PATH,
                                   "--dialogs=terminal", "--", "-Old folder"},
                                  {"1", "", "2"})
                         .Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ListedNames(run.out).size(), 3u) << run.out;
  // The store holds only these 3 sets, as no earlier case made one.
  EXPECT_EQ(StoredSetNames(home_).size(), 3u);
}

TEST_F(Migrator, OpenedFolderWithoutDatabaseLooksOnlyInTheTrash) {
  MakeSample({"--folder", home_.Config().string(), "--sets", "2"});
  const fs::path empty = home_.Root() / "Empty folder";
  fs::create_directories(empty);
  // The opened empty folder takes the Preferences folder's place in the search, so that folder's
  // database is ignored and, with the Trash empty too, the not-found dialog follows.
  const Result run = e2e::Run(home_, {empty.string()}, {"1", ""});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.out, kP2)) << run.out;
  EXPECT_FALSE(fs::exists(home_.Store()));
}

TEST_F(Migrator, DatabaseOnlyInTheTrash) {
  // The builder makes the old folder inside the Trash's files folder.
  MakeSample({"--folder", (home_.Trash() / "files").string(), "--sets", "2"});

  // Answers: proceed, then 2 quits at the trashed-database dialog.
  const Result declined = e2e::Run(home_, {}, {"1", "2"});
  EXPECT_TRUE(Has(declined.out, kP1)) << declined.out;
  EXPECT_TRUE(Has(declined.err, "found db folder in " + (home_.Trash() / "files" / "Kepla Clippings.clipdb").string()));
  EXPECT_FALSE(Has(declined.out, kSuccess));
  EXPECT_FALSE(fs::exists(home_.Store()));

  // Answers: proceed, use the trashed database, then the empty line takes Quit, the list dialog's
  // only choice here.
  const Result run = e2e::Run(home_, {}, {"1", "1", ""});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.out, kP1));
  EXPECT_EQ(ListedNames(run.out).size(), 2u) << run.out;
  EXPECT_TRUE(Has(run.out, "  1) Quit\nYour choice (1, Return = Quit): ")) << run.out;
  // No offer to delete, since the database is already in the Trash.
  EXPECT_FALSE(Has(run.out, "Delete old database"));
  EXPECT_EQ(ImportedPreference(home_), 1);
  EXPECT_TRUE(fs::exists(home_.Trash() / "files" / "Kepla Clippings.clipdb" / "Clippings Database"));
}

TEST(MigratorFailure, FailedImportWritesACrashLogAndLeavesTheStore) {
  struct Case {
    const char* name;
    std::function<void(const ScratchHome&)> spoil;
    std::string explanation;  // empty: any
  };
  const Case cases[] = {
      {"not a database", [](const ScratchHome& home) {
         std::ofstream(home.OldFolder() / "Clippings Database", std::ios::trunc) << "this is no database at all";
       },
       ""},
      // The last set fails after the others were written into the open transaction: the
      // store already holds three sets, and refuses a sixth.
      {"fails after a set was written", [](const ScratchHome& home) {
         Execute(home.Store(),
                 "CREATE TRIGGER refuse_sixth_set BEFORE INSERT ON clippingSetTable WHEN (SELECT count(*) FROM "
                 "clippingSetTable) >= 5 BEGIN SELECT RAISE(ABORT, 'no sixth set'); END");
       },
       "IO (no sixth set)"},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Each case gets its own home: a first import of 3 sets makes a store to compare against, then
    // an old database with another seed replaces the first one and the spoiler runs.
    ScratchHome home("failure-" + std::to_string(index++));
    MakeSample({"--folder", home.Config().string(), "--sets", "3"});
    ASSERT_EQ(e2e::Run(home, {}, {"1", "", "2"}).exitCode, 0) << c.name;
    const auto before = StoreSnapshot(home);
    ASSERT_FALSE(before.empty()) << c.name;
    MakeSample({"--folder", home.Config().string(), "--sets", "3", "--seed", "5", "--force"});
    c.spoil(home);

    // Answers: 1 imports again at the first dialog, and the empty line quits the failure dialog.
    const Result run = e2e::Run(home, {}, {"1", ""});
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.out.rfind(kD1, 0), 0u) << c.name;
    EXPECT_TRUE(Has(run.out, kP3)) << c.name << run.out;
    EXPECT_FALSE(Has(run.out, kSuccess)) << c.name;
    EXPECT_TRUE(Has(run.err, "Internal Error (exception) during import: ")) << c.name << run.err;
    // The failed import leaves every set row and both counts as they were.
    EXPECT_EQ(StoreSnapshot(home), before) << c.name;
    EXPECT_TRUE(fs::exists(home.OldFolder() / "Clippings Database")) << c.name;
    // Nothing of the user's data stays in the temporary folder.
    EXPECT_TRUE(fs::is_empty(home.Temp())) << c.name << ": " << fs::directory_iterator(home.Temp())->path();

    std::vector<fs::path> logs;
    // The directory_iterator throws if the Crashes folder does not exist.
    for (const auto& entry : fs::directory_iterator(home.Crashes())) logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u) << c.name;
    const std::string name = logs[0].filename().string();
    EXPECT_EQ(name.rfind("Crashlog Kepla Migrator (", 0), 0u) << name;
    // The timestamp part has a fixed width, so every log name has the sample name's length.
    EXPECT_EQ(name.size(), std::string("Crashlog Kepla Migrator (2026-03-04 17-30-56).log").size()) << name;
    // The timestamp uses dashes, so the name holds no colon.
    EXPECT_EQ(name.find(':'), std::string::npos) << name;
    EXPECT_TRUE(Has(run.err, "Wrote crash report to: " + logs[0].string())) << c.name;

    std::istringstream text(e2e::ReadFile(logs[0]));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // The log's layout: title, explanation, blank line, version, build, date, blank line, the
    // stack trace heading and at least one frame.
    ASSERT_GE(lines.size(), 9u) << c.name;
    EXPECT_EQ(lines[0], "Internal Error (exception)") << c.name;
    EXPECT_FALSE(lines[1].empty()) << c.name;
    if (!c.explanation.empty()) {
      EXPECT_EQ(lines[1], c.explanation) << c.name;
    }
    // The explanation on standard error is the one in the log.
    EXPECT_TRUE(Has(run.err, "during import: " + lines[1])) << c.name << run.err;
    EXPECT_EQ(lines[2], "") << c.name;
    EXPECT_EQ(lines[3].rfind("App Version: ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("App Build: ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("Date/Time: ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "") << c.name;
    EXPECT_EQ(lines[7], "Stack trace:") << c.name;
    EXPECT_FALSE(lines[8].empty()) << c.name;
  }
}

// The store is opened at its own name: a master.db that is a link (to another user's database
// in a shared folder, say) is refused and what it names is left as it was; a folder on the way
// that is a link is followed.
TEST(MigratorStore, LinkAtTheStoresNameIsRefused) {
  struct Case {
    const char* name;
    bool linkedStore;  // else the data folder is the link
  };
  const Case cases[] = {{"master.db a link to a shared database", true},
                        {"the data folder a link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home(std::string("store-link-") + (c.linkedStore ? "file" : "folder"));
    MakeSample({"--folder", home.Config().string(), "--sets", "2"});
    const fs::path shared = home.Root() / "shared";
    fs::create_directories(shared);
    // A world-writable folder with the sticky bit, as a shared temporary folder has.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    if (c.linkedStore) {
      // A first import makes a real store, which then becomes the shared file that the link at the
      // store's name points to.
      ASSERT_EQ(e2e::Run(home, {}, {"1", "", "2"}).exitCode, 0);
      fs::rename(home.Store(), shared / "their.db");
      fs::permissions(shared / "their.db", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::group_write | fs::perms::others_read |
                                               fs::perms::others_write);
      fs::create_symlink(shared / "their.db", home.Store());
    } else {
      fs::rename(home.Data(), shared / "data");
      fs::create_directory_symlink(shared / "data", home.Data());
    }
    // Taken as bytes, so any write through the link would show.
    const std::string before = c.linkedStore ? e2e::ReadFile(shared / "their.db") : "";

    // 1 goes on at whichever first dialog appears, and the empty lines take each later dialog's
    // default.
    const Result run = e2e::Run(home, {}, {"1", "", "", ""});
    EXPECT_EQ(run.exitCode, 0);
    if (c.linkedStore) {
      EXPECT_TRUE(Has(run.out, "\n[Stop] Kepla couldn't open the clips database.\n")) << run.out;
      EXPECT_TRUE(Has(run.out, kP3)) << run.out;
      EXPECT_FALSE(Has(run.out, kSuccess)) << run.out;
      EXPECT_TRUE(Has(run.err, "Failed to open database: " + home.Store().string() +
                                   " (the database file is a symbolic link, which is not followed)"))
          << run.err;
      EXPECT_TRUE(e2e::ReadFile(shared / "their.db") == before) << "the linked database changed";
      EXPECT_TRUE(fs::is_symlink(home.Store()));
    } else {
      EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
      // The sets were written through the linked data folder.
      EXPECT_EQ(Query(shared / "data" / "Kepla" / "Kepla Clippings.kepladb" / "master.db",
                      "SELECT count(*) FROM clippingSetTable WHERE the_position >= 1"),
                std::vector<std::string>{"2"});
    }
  }
}

TEST(MigratorOutcome, NoSetsAndAFailedMoveToTheTrash) {
  {
    // Nothing to import into a store that holds sets: the preference stays as it was.
    ScratchHome home("no-sets");
    MakeSample({"--folder", home.Config().string(), "--sets", "2"});
    // The first import gives the store 2 sets; the preference is then reset to false and the old
    // database replaced by one with no sets.
    ASSERT_EQ(e2e::Run(home, {}, {"1", "", "2"}).exitCode, 0);
    WritePreferences(home, false);
    MakeSample({"--folder", home.Config().string(), "--sets", "0", "--force"});
    // Answers: proceed, then quit the no-sets note.
    const Result run = e2e::Run(home, {}, {"1", ""});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.out, "\n[Note] There were no Clipping Sets to import.\n\n  1) Quit\n")) << run.out;
    // 0 rather than 1: the preference keeps the false just written.
    EXPECT_EQ(ImportedPreference(home), 0);
    EXPECT_EQ(StoredSetNames(home).size(), 2u);
  }
  {
    // Nothing to import into a store without sets: no set can become the current one.
    ScratchHome home("no-sets-anywhere");
    // No store exists here, so the import has no set to make current and fails.
    MakeSample({"--folder", home.Config().string(), "--sets", "0"});
    const Result run = e2e::Run(home, {}, {"1", ""});
    EXPECT_TRUE(Has(run.out, kP3)) << run.out;
    EXPECT_TRUE(Has(run.err, "Exceptions.Kepla (Can not locate a valid clipping set)")) << run.err;
    // A failed run records no preference.
    EXPECT_EQ(ImportedPreference(home), -1);
  }
  {
    // A Trash that cannot be made: the move fails and the folder stays.
    ScratchHome home("trash-fails");
    MakeSample({"--folder", home.Config().string(), "--sets", "2"});
    // A file at the Trash's path, so its folders cannot be made.
    std::ofstream(home.Trash()) << "not a folder";
    const Result run = e2e::Run(home, {}, {"1", "", "1", ""});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.out, "\n[Note] Move to Trash failed. Maybe it's locked.\n\n"
                             "You can find the old database in your Preferences folder under the name "
                             "\"Kepla Clippings.clipdb\"\n\n  1) Quit\n"))
        << run.out;
    EXPECT_TRUE(fs::exists(home.OldFolder() / "Clippings Database"));
    // The import itself succeeded, so the preference is still recorded.
    EXPECT_EQ(ImportedPreference(home), 1);
  }
}

TEST(MigratorOutcome, QuitRequestedInsideTheStoreEndsLikeAFailedImport) {
  ScratchHome home("store-quits");
  MakeSample({"--folder", home.Config().string(), "--sets", "2"});
  // The store's folder cannot be made: it tells the user and requests the quit.
  std::ofstream(home.Data() / "Kepla") << "not a folder";
  // The empty answers take each dialog's default until the run ends.
  const Result run = e2e::Run(home, {}, {"1", "", "", "", ""});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.out, "Can't create folder at: ")) << run.out;
  EXPECT_TRUE(Has(run.out, kP3)) << run.out;
  EXPECT_TRUE(Has(run.err, "Internal Error (exception) during import: End (quit)\n")) << run.err;
  // The crash folder lies under the same path that is a file, so the report cannot be written
  // either.
  EXPECT_TRUE(Has(run.err, "Failed to write crash report.")) << run.err;
  // No preference is written.
  EXPECT_EQ(ImportedPreference(home), -1);
}

TEST(MigratorOutcome, UnhandledExceptionShowsTheCrashDialog) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
  };
  // Quit, Ignore and end of input all end the run with status 0.
  for (const Case& c : {Case{"Quit", {"1"}}, Case{"Ignore", {"2"}}, Case{"end of input", {}}}) {
    ScratchHome home(std::string("unhandled-") + c.name);
    // A preference that is not a Boolean cannot be read: nothing in the flow handles that.
    std::ofstream(home.Config() / "com.tumblewick.Kepla.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>Did import v4 db</key><string>yes</string>\n</dict>\n</plist>\n";
    const Result run = e2e::Run(home, {}, c.answers);
    EXPECT_EQ(run.exitCode, 0) << c.name;
    // The crash dialog opens the output: the preference is read before any migration dialog.
    EXPECT_EQ(run.out.rfind("\nUnhandled Internal Error (exception)\n\nIllegal Cast (", 0), 0u) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, ")\n\nA text file with the crash details has been created.")) << c.name;
    EXPECT_TRUE(Has(run.out, "\n\n  1) Quit\n  2) Ignore\n")) << c.name;
    EXPECT_FALSE(Has(run.out, "Kepla 4 to Kepla 5 Migration")) << c.name;
    EXPECT_TRUE(fs::exists(home.Crashes())) << c.name;
  }
}

TEST_F(Migrator, RunningMainApplicationIsQuitAndRelaunched) {
  const fs::path bundle = fakebundle::Install(home_.Root() / "Applications", FAKE_KEPLA_PATH);
  // Started as this test's child before the migrator, which must find it running.
  const pid_t first = StartFake(bundle);
  ASSERT_GT(first, 0);
  MakeSample({"--folder", home_.Config().string(), "--sets", "2"});

  // Answers: proceed, confirm the list, then 2 to quit without moving the old folder.
  const Result run = e2e::Run(home_, {}, {"1", "", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The quit notice stands between the description and the choices.
  EXPECT_TRUE(Has(run.out, "sets.\n\n" + kQuitSentence + "\n\n  1) Proceed")) << run.out;
  EXPECT_EQ(ListedNames(run.out).size(), 2u) << run.out;

  // Records expected: the first start, the term signal it got, and a start under a new PID.
  const auto records = fakebundle::WaitForRecords(home_.Record(), 3);
  ASSERT_EQ(records.size(), 3u) << ::testing::PrintToString(records);
  EXPECT_EQ(records[0], "start " + std::to_string(first));
  EXPECT_EQ(records[1], "term " + std::to_string(first));
  const pid_t relaunched = fakebundle::PidOf(records[2]);
  EXPECT_EQ(records[2].rfind("start ", 0), 0u);
  EXPECT_NE(relaunched, first);
  // A process whose session ID equals its PID leads its own session.
  EXPECT_EQ(fakebundle::SessionOf(home_.Record(), relaunched), relaunched);  // detached in its own session
}

// Out of memory inside the import is a failed import: the failure dialog, a crash log and the
// relaunch, never the unhandled-exception dialog. A set's bin count from the old file asks for
// more memory than the address-space limit allows.
TEST_F(Migrator, ImportOutOfMemoryEndsLikeAFailedImport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  const fs::path bundle = fakebundle::Install(home_.Root() / "Applications", FAKE_KEPLA_PATH);
  const pid_t first = StartFake(bundle);
  ASSERT_GT(first, 0);
  MakeSample({"--folder", home_.Config().string(), "--sets", "2"});
  // binCount is set to the largest 32-bit signed value.
  Execute(home_.OldFolder() / "Clippings Database",
          "UPDATE clippingSetTable SET binCount = 2147483647 WHERE RecID = (SELECT min(RecID) FROM clippingSetTable)");

  // ulimit -v counts in kibibytes, so the limit is about a gigabyte of address space; exec keeps
  // the limit, the PID and the piped answers for the migrator, which is passed as $0.
  const Result run = e2e::Process(home_, "/bin/sh", {"-c", "ulimit -v 1000000 && exec \"$0\"", KEPLA_MIGRATOR_PATH},
                                  {"1", "", "2"})
                         .Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kP3)) << run.out;
  EXPECT_FALSE(Has(run.out, "Unhandled")) << run.out;
  EXPECT_TRUE(Has(run.err, "Internal Error (exception) during import: Out Of Memory")) << run.err;
  // No set reached the store.
  EXPECT_TRUE(StoredSetNames(home_).empty());
  EXPECT_TRUE(fs::exists(home_.Crashes()));
  // The main application is relaunched after the failure just as after a success.
  const auto records = fakebundle::WaitForRecords(home_.Record(), 3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], "term " + std::to_string(first));
  EXPECT_EQ(records[2].rfind("start ", 0), 0u);
}

TEST_F(Migrator, MainApplicationBundleGoneBeforeTheRelaunch) {
  const fs::path bundle = fakebundle::Install(home_.Root() / "Applications", FAKE_KEPLA_PATH);
  ASSERT_GT(StartFake(bundle), 0);
  fs::create_directories(home_.Config());

  // No old database here, so once the application has quit the run goes on to the not-found
  // dialog.
  e2e::Process migrator(home_, KEPLA_MIGRATOR_PATH, {}, {"1", "", ""});
  // The migrator waits a second after asking the application to quit: remove the bundle then.
  ASSERT_EQ(fakebundle::WaitForRecords(home_.Record(), 2).size(), 2u);
  fs::remove_all(bundle);
  const Result run = migrator.Finish();

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.out, kQuitSentence));
  EXPECT_TRUE(Has(run.out, kP2)) << run.out;
  EXPECT_TRUE(Has(run.out, kRestartFailed + "\n")) << run.out;
  // Time for a late relaunch to write a record; none must appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(fakebundle::Records(home_.Record()).size(), 2u);
}

}  // namespace
