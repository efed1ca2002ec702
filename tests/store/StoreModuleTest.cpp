// The store's folders, opening with its schema work, transactions, and helpers.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/runtime/QuitRequest.h"
#include "platform/text/Date.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/StoreTestSupport.h"
#include "support/Guards.h"

namespace DB = ClippingDBManagerTPX;
namespace fs = std::filesystem;
using storetest::StoreTest;

namespace {

// The exact catalogue text a first run writes, in rowid order: each table is followed by its ID
// index, and the settings table comes last with no index. Both the traced statements and
// sqlite_master's sql column are compared against this list, so any change to the store's schema
// text must be made here too.
const std::vector<std::string> kFreshSchema = {
    "CREATE TABLE clippingSetTable (ID Integer, creationDateTime TimeStamp, modificationDateTime TimeStamp, "
    "the_position Integer, name Text, binCount Integer)",
    "CREATE INDEX idx_clippingSetTable_ID ON clippingSetTable (ID)",
    "CREATE TABLE clippingTable (ID Integer, clippingSetTablePointer Integer, creationDateTime TimeStamp, "
    "modificationDateTime TimeStamp, the_position Integer, name Text, previewStyle SmallInt, type Integer, "
    "fileAlias_b64 Blob)",
    "CREATE INDEX idx_clippingTable_ID ON clippingTable (ID)",
    "CREATE TABLE clippingFlavorTable (ID Integer, clippingTablePointer Integer, type Integer, uti Text, flags "
    "SmallInt, the_data_encoding Text, the_data_b64 Blob, the_data_filename Text, the_data_filetype Integer, "
    "the_data_MD5 Blob)",
    "CREATE INDEX idx_clippingFlavorTable_ID ON clippingFlavorTable (ID)",
    "CREATE TABLE clippingsSettingsTable (currentClippingSetPosition Integer)",
};

// Wraps a statement list in the BEGIN/COMMIT pair that Init sends around its schema work. For
// example {"X"} becomes {"BEGIN TRANSACTION", "X", "COMMIT TRANSACTION"}, and an empty list gives
// just the pair, which is what a matching store yields.
std::vector<std::string> Bracketed(std::vector<std::string> statements) {
  statements.insert(statements.begin(), "BEGIN TRANSACTION");
  statements.push_back("COMMIT TRANSACTION");
  return statements;
}

}  // namespace

class StoreModule : public StoreTest {};

// From a scratch home with no folders, Init must create the support folder, the bundle inside it
// and the database file, and send the fresh schema inside one transaction. Statements() drops
// every entry starting with SELECT, so catalogue queries made during the run do not affect the
// comparison.
TEST_F(StoreModule, FirstRunCreatesFoldersAndTheWholeSchema) {
  DB::Init();
  ASSERT_NE(DB::PrimaryDatabase, nullptr);
  EXPECT_TRUE(fs::is_directory(SupportFolder()));
  EXPECT_TRUE(fs::is_directory(Bundle()));
  EXPECT_TRUE(fs::is_regular_file(DatabasePath()));
  EXPECT_EQ(Statements(), Bracketed(kFreshSchema));

  // Another SQLite client reads the same schema, and the settings table has no row.
  DB::CloseDatabase();
  // The store is closed first so that the separate sqlite3 process reads committed data; ordering
  // by rowid lists the entries in creation order.
  std::vector<std::string> schema = Sqlite3("SELECT sql FROM sqlite_master ORDER BY rowid");
  EXPECT_EQ(schema, kFreshSchema);
  // sqlite3 prints a count as one line, so an empty table shows as the single line "0".
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM clippingsSettingsTable"), std::vector<std::string>{"0"});
}

// The trace is cleared between the two Init calls so the reopen is checked alone, and here the
// full trace is compared, SELECTs included. With the schema unchanged, each table costs one
// catalogue query and no CREATE or ALTER, yet the transaction pair is still sent.
TEST_F(StoreModule, ReopeningAMatchingStoreOnlyBracketsItsCatalogueQueries) {
  DB::Init();
  DB::CloseDatabase();
  trace.clear();
  DB::Init();
  // One catalogue query per table and nothing else.
  EXPECT_EQ(trace, Bracketed({
                       "SELECT type,sql FROM sqlite_master WHERE tbl_name='clippingSetTable'",
                       "SELECT type,sql FROM sqlite_master WHERE tbl_name='clippingTable'",
                       "SELECT type,sql FROM sqlite_master WHERE tbl_name='clippingFlavorTable'",
                       "SELECT type,sql FROM sqlite_master WHERE tbl_name='clippingsSettingsTable'",
                   }));
  // The connection stays open after Init returns.
  EXPECT_TRUE(DB::PrimaryDatabase->IsConnected());
}

// One upgrade scenario: setup changes the fresh schema, statements lists exactly what the second
// Init must send, and check must print the single line expected.
struct UpgradeCase {
  const char* name;
  std::vector<std::string> setup;       // run on a fresh store before reopening
  std::vector<std::string> statements;  // what the reopening sends between BEGIN and COMMIT
  const char* check;                    // a query over the upgraded store
  const char* expected;
};

// Rows print as their names, not as raw bytes.
void PrintTo(const UpgradeCase& row, std::ostream* os) { *os << row.name; }

class StoreUpgrade : public StoreTest, public ::testing::WithParamInterface<UpgradeCase> {};

// Each setup statement runs through the open connection and must succeed, or the upgrade
// comparison would mean nothing. The store is then closed and reopened with an empty trace, so
// only the upgrade's own statements are compared.
TEST_P(StoreUpgrade, BringsAnOlderStoreUpToDateKeepingItsRows) {
  const UpgradeCase& c = GetParam();
  DB::Init();
  for (const std::string& s : c.setup) {
    DB::PrimaryDatabase->SQLExecute(s);
    ASSERT_FALSE(DB::PrimaryDatabase->Error()) << s << ": " << DB::PrimaryDatabase->ErrorMessage();
  }
  DB::CloseDatabase();
  trace.clear();
  DB::Init();
  EXPECT_EQ(Statements(), Bracketed(c.statements));
  DB::CloseDatabase();
  // The check runs after the close so the sqlite3 program reads the committed file.
  EXPECT_EQ(Sqlite3(c.check), std::vector<std::string>{c.expected});
}

// MissingColumn keeps row 7 and gives NULL in the added column. MissingColumnAndIndex recreates
// the index only because the column change touched the table. ChangedType copies the text '3' into
// an Integer column, and SQLite's column affinity stores it as integer 3, which typeof shows; the
// LIKE count proves no set-aside table is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreUpgrade,
    ::testing::Values(
        UpgradeCase{"MissingTable",
                    {"DROP TABLE clippingsSettingsTable"},
                    {"CREATE TABLE clippingsSettingsTable (currentClippingSetPosition Integer)"},
                    "SELECT count(*) FROM sqlite_master WHERE name='clippingsSettingsTable'",
                    "1"},
        UpgradeCase{"MissingColumn",
                    {"DROP TABLE clippingFlavorTable",
                     "CREATE TABLE clippingFlavorTable (ID Integer, clippingTablePointer Integer, type Integer, uti "
                     "Text, flags SmallInt, the_data_encoding Text, the_data_b64 Blob, the_data_filename Text, "
                     "the_data_filetype Integer)",
                     "CREATE INDEX idx_clippingFlavorTable_ID ON clippingFlavorTable (ID)",
                     "INSERT INTO clippingFlavorTable (ID, type) VALUES (7, 1413830740)"},
                    {"ALTER TABLE clippingFlavorTable ADD COLUMN the_data_MD5 Blob"},
                    "SELECT ID || ',' || type || ',' || quote(the_data_MD5) FROM clippingFlavorTable",
                    "7,1413830740,NULL"},
        // A missing index alone raises no flag, so it is not made again.
        UpgradeCase{"MissingIndexAlone",
                    {"DROP INDEX idx_clippingSetTable_ID"},
                    {},
                    "SELECT count(*) FROM sqlite_master WHERE name='idx_clippingSetTable_ID'",
                    "0"},
        UpgradeCase{"MissingColumnAndIndex",
                    {"DROP TABLE clippingSetTable",
                     "CREATE TABLE clippingSetTable (ID Integer, creationDateTime TimeStamp, modificationDateTime "
                     "TimeStamp, the_position Integer, name Text)",
                     "INSERT INTO clippingSetTable (ID, name) VALUES (4, 'kept')"},
                    {"ALTER TABLE clippingSetTable ADD COLUMN binCount Integer",
                     "CREATE INDEX idx_clippingSetTable_ID ON clippingSetTable (ID)"},
                    "SELECT ID || ',' || name || ',' || quote(binCount) || ',' || (SELECT count(*) FROM "
                    "sqlite_master WHERE name='idx_clippingSetTable_ID') FROM clippingSetTable",
                    "4,kept,NULL,1"},
        UpgradeCase{"ChangedType",
                    {"DROP TABLE clippingsSettingsTable",
                     "CREATE TABLE clippingsSettingsTable (currentClippingSetPosition Text)",
                     "INSERT INTO clippingsSettingsTable VALUES ('3')"},
                    {"ALTER TABLE clippingsSettingsTable RENAME TO clippingsSettingsTable_original",
                     "CREATE TABLE clippingsSettingsTable (currentClippingSetPosition Integer)",
                     "INSERT INTO clippingsSettingsTable (currentClippingSetPosition) SELECT "
                     "currentClippingSetPosition FROM clippingsSettingsTable_original",
                     "DROP TABLE clippingsSettingsTable_original"},
                    "SELECT typeof(currentClippingSetPosition) || ':' || currentClippingSetPosition || ':' || "
                    "(SELECT count(*) FROM sqlite_master WHERE name LIKE '%_original') FROM clippingsSettingsTable",
                    "integer:3:0"}),
    storetest::RowName());

// TransactionLevel counts nested BeginTransaction calls. Only the step from 0 to 1 sends BEGIN,
// and only the step back to 0 sends COMMIT, so an inner commit just lowers the level: after two
// begins and one commit the level is 1 and only BEGIN has been sent.
TEST_F(StoreModule, TransactionsNestAndOnlyTheOutermostLevelReachesTheDatabase) {
  DB::Init();
  trace.clear();
  DB::BeginTransaction();
  DB::BeginTransaction();
  DB::CommitTransaction(false);
  EXPECT_EQ(Statements(), std::vector<std::string>{"BEGIN TRANSACTION"});
  EXPECT_EQ(DB::TransactionLevel, 1);
  DB::CommitTransaction(false);
  EXPECT_EQ(Statements(), (std::vector<std::string>{"BEGIN TRANSACTION", "COMMIT TRANSACTION"}));

  // At level 0 a commit sends nothing, forced or not, and no vacuum either.
  trace.clear();
  {
    // ScopedValue sets gWantsVacuum for this block and restores it afterwards, showing that
    // commits with no open transaction do not run a pending vacuum.
    testsupport::ScopedValue<bool> wantsVacuum(DB::gWantsVacuum, true);
    DB::CommitTransaction(false);
    DB::CommitTransaction(true);
  }
  EXPECT_TRUE(Statements().empty());

  // A forced commit at depth 3 commits once and leaves level 0.
  DB::BeginTransaction();
  DB::BeginTransaction();
  DB::BeginTransaction();
  // Passing true collapses all three levels at once and sends a single COMMIT; a commit with false
  // would only have lowered the level to 2.
  DB::CommitTransaction(true);
  EXPECT_EQ(DB::TransactionLevel, 0);
  EXPECT_EQ(Statements(), (std::vector<std::string>{"BEGIN TRANSACTION", "COMMIT TRANSACTION"}));
}

// The first pair runs before the flag is set and sends no vacuum. After that, every commit that
// brings the level back to 0 is followed by a VACUUM, while the inner commit of the nested pair
// sends nothing, for eight statements in all. The flag is still set at the last commit, so the
// vacuum repeats.
TEST_F(StoreModule, EveryOutermostCommitAfterADeletionIsFollowedByAVacuum) {
  DB::Init();
  trace.clear();
  DB::BeginTransaction();
  DB::CommitTransaction(false);
  testsupport::ScopedValue<bool> wantsVacuum(DB::gWantsVacuum, true);  // as a row deletion leaves it
  DB::BeginTransaction();
  DB::CommitTransaction(false);
  DB::BeginTransaction();
  DB::BeginTransaction();
  DB::CommitTransaction(false);
  DB::CommitTransaction(false);
  EXPECT_EQ(Statements(), (std::vector<std::string>{"BEGIN TRANSACTION", "COMMIT TRANSACTION",
                                                     "BEGIN TRANSACTION", "COMMIT TRANSACTION",
                                                     "VACUUM clippingFlavorTable", "BEGIN TRANSACTION",
                                                     "COMMIT TRANSACTION", "VACUUM clippingFlavorTable"}));
  // The vacuum statement is rejected by SQLite and ignored: the store goes on.
  EXPECT_EQ(DB::TransactionLevel, 0);
}

// CloseDatabase on a store that was never opened sends nothing. With two levels open it sends one
// COMMIT regardless of depth, drops the connection and resets the level, so the sqlite3 program
// then sees the inserted row.
TEST_F(StoreModule, CloseDatabaseCommitsWhateverIsOpenAndAClosedStoreReopensOnUse) {
  DB::CloseDatabase();  // closed already: nothing sent
  EXPECT_TRUE(trace.empty());

  DB::Init();
  DB::BeginTransaction();
  DB::BeginTransaction();
  // Run through the module inside the open transaction, so it is committed only by the close
  // below.
  DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (5)");
  trace.clear();
  DB::CloseDatabase();
  EXPECT_EQ(Statements(), std::vector<std::string>{"COMMIT TRANSACTION"});
  EXPECT_EQ(DB::PrimaryDatabase, nullptr);
  EXPECT_EQ(DB::TransactionLevel, 0);
  EXPECT_EQ(Sqlite3("SELECT * FROM clippingsSettingsTable"), std::vector<std::string>{"5"});

  // SQLSelect on a closed store opens it again rather than failing, so the row written before the
  // close is read back through the module itself.
  RecordSetPtr rs = DB::SQLSelect("SELECT currentClippingSetPosition FROM clippingsSettingsTable");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Field("currentClippingSetPosition")->IntegerValue(), 5);
}

// With no transaction open, a statement SQLite rejects neither throws nor stops the store. A
// failed query returns null rather than an empty record set, so callers must check for nullptr.
TEST_F(StoreModule, OutsideATransactionRejectedStatementsAreIgnored) {
  DB::Init();
  EXPECT_NO_THROW(DB::SQLExecute("INSERT INTO noSuchTable VALUES (1)"));
  EXPECT_EQ(DB::SQLSelect("SELECT * FROM noSuchTable"), nullptr);
}

TEST_F(StoreModule, NowIsTheCurrentTimeInUTC) {
  DatePtr now;
  {
    testsupport::ZoneGuard zone("KPT-2");  // two hours ahead of UTC
    // 2024-03-05 12:00:00 local is 10:00:00 UTC.
    testsupport::ScopedClock clock(1709632800);
    // The zone and clock guards hold only inside this block, so the Date that Now returns must
    // carry its UTC values itself.
    now = DB::Now();
  }
  EXPECT_EQ(now->GMTOffset(), 0);
  EXPECT_EQ(now->Hour(), 10);
  EXPECT_EQ(now->SQLDateTime(), "2024-03-05 10:00:00");
  // The same instant with an offset of 2 reads hour 12, which confirms that the fixed clock is
  // 10:00 UTC and that Now used offset 0 rather than the local offset.
  EXPECT_EQ(Date(1709632800, 2).Hour(), 12);
}

// Each single quote becomes two and nothing else changes: "it's" gives "it''s", two quotes give
// four, and the empty string stays empty. Null is passed as the first argument.
TEST(StoreSanitize, DoublesEverySingleQuote) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"}, {"it's", "it''s"}, {"''", "''''"}, {"", ""}, {"a'b'c", "a''b''c"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(DB::Sanitize(nullptr, in), out) << in;
}

// A regular file placed where the support folder should be makes the folder lookup print a report
// on the console, request a quit with exit code 0, and throw EndException to unwind its caller.
TEST_F(StoreModule, ASupportFolderThatIsAFileIsReportedAndTheQuitRequested) {
  fs::create_directories(SupportFolder().parent_path());
  std::ofstream(SupportFolder()) << "not a folder";
  EXPECT_THROW(DB::KeplaSupportFolder(), EndException);
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(QuitExitCode(), 0);
  const std::string message = "Can't create folder at: " + SupportFolder().string() + "\n\nKepla will quit now.";
  EXPECT_NE(console.output.find(message), std::string::npos) << console.output;
  // The two newlines between the sentences appear as ^J^J in the log entry, as the string below
  // shows.
  ASSERT_FALSE(log.debug.empty());
  // The debug log keeps one report to a line.
  EXPECT_EQ(log.debug.back(), "Can't create folder at: " + SupportFolder().string() + "^J^JKepla will quit now.");
}

// With create false, the bundle lookup returns the expected path without making anything there.
// When a regular file already stands at that path, create true accepts it as the bundle, with no
// console report and no quit.
TEST_F(StoreModule, ABundleThatIsAFileIsTakenAsItIsAndCreateFalseNeverCreates) {
  FolderItemPtr bundle = DB::KeplaClippingsBundle(false);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->NativePath(), Bundle().string());
  EXPECT_FALSE(fs::exists(Bundle()));

  std::ofstream(Bundle()) << "a file";
  bundle = DB::KeplaClippingsBundle(true);
  EXPECT_EQ(bundle->NativePath(), Bundle().string());
  EXPECT_TRUE(console.output.empty());
  EXPECT_FALSE(QuitRequested());
}

// XDG_DATA_HOME is pointed below a regular file, so the data folder cannot exist. The
// support-folder lookup then returns null with no report, and the bundle lookup throws
// NilObjectException instead of reporting.
TEST_F(StoreModule, NoApplicationSupportFolderGivesNone) {
  std::ofstream(root / "blocker") << "x";
  Env().Set("XDG_DATA_HOME", (root / "blocker/share").string());
  EXPECT_EQ(DB::KeplaSupportFolder(), nullptr);
  EXPECT_THROW(DB::KeplaClippingsBundle(true), NilObjectException);
  EXPECT_TRUE(console.output.empty());
}

// prepare breaks the scratch home before Init runs. It receives the root, the expected database
// path and the home's environment, so each case can break a different step.
struct OpenFailure {
  const char* name;
  void (*prepare)(const fs::path& root, const fs::path& database, testsupport::ScopedEnv& env);
};

// Rows print as their names, not as raw bytes.
void PrintTo(const OpenFailure& row, std::ostream* os) { *os << row.name; }

class StoreOpenFailure : public StoreTest, public ::testing::WithParamInterface<OpenFailure> {};

// The scripted console answers with an empty line, which takes the default Quit choice. Every case
// must end in the same Stop alert and EndException, whatever step failed.
TEST_P(StoreOpenFailure, ShowsTheCantOpenAlertAndRequestsTheQuit) {
  GetParam().prepare(root, DatabasePath(), Env());
  console.AddAnswer("");  // press the default button
  EXPECT_THROW(DB::Init(), EndException);
  EXPECT_TRUE(QuitRequested());
  EXPECT_NE(console.output.find("[Stop] Kepla couldn't open the clips database.\n"
                                "\nPlease make sure another copy of Kepla isn't already open.\n\n"
                                "  1) Quit\n"
                                "Your choice (1, Return = Quit): "),
            std::string::npos)
      << console.output;
}

// DatabaseIsAFolder puts a directory at the file's path. NotADatabase writes 4096 bytes of 'x'
// with no SQLite header. NoApplicationSupport reuses the blocker file, so the folders cannot be
// made before any file is opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreOpenFailure,
    ::testing::Values(
        OpenFailure{"DatabaseIsAFolder",
                    [](const fs::path&, const fs::path& database, testsupport::ScopedEnv&) {
                      fs::create_directories(database);
                    }},
        OpenFailure{"NotADatabase",
                    [](const fs::path&, const fs::path& database, testsupport::ScopedEnv&) {
                      fs::create_directories(database.parent_path());
                      std::ofstream(database) << std::string(4096, 'x');
                    }},
        OpenFailure{"NoApplicationSupport",
                    [](const fs::path& root, const fs::path&, testsupport::ScopedEnv& env) {
                      std::ofstream(root / "blocker") << "x";
                      env.Set("XDG_DATA_HOME", (root / "blocker/share").string());
                    }}),
    storetest::RowName());
