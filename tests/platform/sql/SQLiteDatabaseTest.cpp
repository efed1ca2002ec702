// The SQL database layer over real SQLite files, and the Application Support folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>

#include "platform/files/MBSFolders.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLiteDatabase.h"
#include "support/Guards.h"
#include "support/Programs.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder and records, in trace, every SQL statement it issues, in
// order.
class SQLiteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch_.Path();
    // The trace guard is built in place and pointed at trace; holding it in an optional lets SetUp
    // start it and TearDown end it, instead of tying it to construction.
    tracing.emplace(&trace);
  }
  void TearDown() override {
    tracing.reset();
  }
  // Sets only the file and neither creates nor opens it, so each test chooses between
  // CreateDatabaseFile and Connect. Two objects made with the same name share one file, which the
  // schema and locking tests use as separate connections.
  SQLiteDatabasePtr NewDatabase(const std::string& name = "test.db") {
    auto db = std::make_shared<SQLiteDatabase>();
    // The name may hold a subfolder, as "folder-link/store.db" does, resolved under the scratch
    // folder.
    db->DatabaseFile = FolderItem::FromPath(dir / name);
    return db;
  }

  testsupport::ScratchDir scratch_{"sql"};
  fs::path dir;
  std::vector<std::string> trace;
  std::optional<testsupport::ScopedSQLTrace> tracing;
};

// Connect only opens a file that already exists and never creates one, while CreateDatabaseFile
// makes it. A file of 2048 'j' bytes has no SQLite header, so Connect on it fails with SQLite's
// own message.
TEST_F(SQLiteDatabaseTest, CreateMakesTheFileAndConnectNeedsOne) {
  SQLiteDatabasePtr missing = NewDatabase("missing.db");
  EXPECT_FALSE(missing->Connect());
  EXPECT_TRUE(missing->Error());
  // The failed Connect must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(dir / "missing.db"));

  SQLiteDatabasePtr db = NewDatabase();
  ASSERT_TRUE(db->CreateDatabaseFile()) << db->ErrorMessage();
  EXPECT_TRUE(fs::exists(dir / "test.db"));
  EXPECT_TRUE(db->Connect());

  // The temporary stream writes and closes at the end of this statement, before Connect reads the
  // file.
  std::ofstream(dir / "junk.db") << std::string(2048, 'j');
  SQLiteDatabasePtr junk = NewDatabase("junk.db");
  EXPECT_FALSE(junk->Connect());
  EXPECT_EQ(junk->ErrorMessage(), "file is not a database");
}

// A link at the file's own name is refused, whether what it names exists or not, and that
// file is left alone; a folder on the way that is a link is followed.
TEST_F(SQLiteDatabaseTest, LinkAtTheFilesNameIsRefusedLinkedFolderIsNot) {
  // The target is a real database, so the refusal below can come only from the link check and not
  // from a bad file.
  SQLiteDatabasePtr target = NewDatabase("target.db");
  ASSERT_TRUE(target->CreateDatabaseFile()) << target->ErrorMessage();
  target->Close();
  fs::create_symlink(dir / "target.db", dir / "link.db");
  // The link names future.db, which does not exist; CreateDatabaseFile must neither follow it nor
  // create that file.
  fs::create_symlink(dir / "future.db", dir / "dangling.db");
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "folder-link");
  const std::string refusal = "the database file is a symbolic link, which is not followed";

  SQLiteDatabasePtr linked = NewDatabase("link.db");
  EXPECT_FALSE(linked->Connect());
  EXPECT_EQ(linked->ErrorMessage(), refusal);
  SQLiteDatabasePtr dangling = NewDatabase("dangling.db");
  EXPECT_FALSE(dangling->CreateDatabaseFile());
  EXPECT_EQ(dangling->ErrorMessage(), refusal);
  EXPECT_FALSE(fs::exists(dir / "future.db"));

  // Here the link is a folder on the path, not the final name, so it is followed and the file
  // lands in real.
  SQLiteDatabasePtr throughFolder = NewDatabase("folder-link/store.db");
  EXPECT_TRUE(throughFolder->CreateDatabaseFile()) << throughFolder->ErrorMessage();
  EXPECT_TRUE(fs::exists(dir / "real" / "store.db"));
}

TEST_F(SQLiteDatabaseTest, ErrorsAreKeptNotThrownAndClearedByTheNextCall) {
  SQLiteDatabasePtr db = NewDatabase();
  // With no connection yet, the call only sets Error, but the statement is still traced, as the
  // list at the end shows.
  db->SQLExecute("CREATE TABLE t (a Integer)");
  EXPECT_TRUE(db->Error()) << "not connected yet";

  ASSERT_TRUE(db->CreateDatabaseFile());
  db->SQLExecute("CREATE TABLE t (a Integer)");
  EXPECT_FALSE(db->Error());
  EXPECT_NO_THROW(db->SQLExecute("INSERT INTO nowhere VALUES (1)"));
  EXPECT_TRUE(db->Error());
  EXPECT_EQ(db->ErrorMessage(), "no such table: nowhere");
  // A failed select gives nullptr rather than an empty record set, and keeps the error.
  EXPECT_EQ(db->SQLSelect("SELECT * FROM nowhere"), nullptr);
  EXPECT_TRUE(db->Error());
  // RaiseLastError turns the kept error into an IOException carrying SQLite's message and result
  // code.
  try {
    db->RaiseLastError();
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message, "no such table: nowhere");
    EXPECT_EQ(e.ErrorNumber, 1);  // SQLITE_ERROR
  }
  // One successful statement clears both the flag and the message, so RaiseLastError then throws
  // nothing.
  db->SQLExecute("INSERT INTO t VALUES (1)");
  EXPECT_FALSE(db->Error());
  EXPECT_EQ(db->ErrorMessage(), "");
  EXPECT_NO_THROW(db->RaiseLastError());

  // Statements are traced in order, including the one run without a connection and the ones that
  // failed.
  EXPECT_EQ(trace, (std::vector<std::string>{"CREATE TABLE t (a Integer)", "CREATE TABLE t (a Integer)",
                                             "INSERT INTO nowhere VALUES (1)", "SELECT * FROM nowhere",
                                             "INSERT INTO t VALUES (1)"}));
}

TEST_F(SQLiteDatabaseTest, RecordSetsReadFieldsByNameAndNumberWithNullAsZeroOrEmpty) {
  SQLiteDatabasePtr db = NewDatabase();
  ASSERT_TRUE(db->CreateDatabaseFile());
  db->SQLExecute("CREATE TABLE t (n Integer, s Text, b Blob, d TimeStamp)");
  // The doubled quote is SQL's escape, so the stored text is it's.
  db->SQLExecute("INSERT INTO t VALUES (-7, 'it''s', x'00ff', '2024-03-05 10:20:30')");
  db->SQLExecute("INSERT INTO t VALUES (NULL, NULL, NULL, NULL)");
  // Values are converted on read: the text '42' reads as the integer 42, and the integer 12 reads
  // as the text "12".
  db->SQLExecute("INSERT INTO t VALUES ('42', 12, NULL, '2024-03-05')");
  RecordSetPtr rs = db->SQLSelect("SELECT * FROM t");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->FieldCount(), 4);
  EXPECT_FALSE(rs->Field("missing"));
  EXPECT_FALSE(rs->Field("N")) << "names match exactly";
  // Fields are numbered from 1: with 4 columns, both 0 and 5 are out of range.
  EXPECT_FALSE(rs->IdxField(0));
  EXPECT_FALSE(rs->IdxField(5));

  EXPECT_EQ(rs->Field("n")->IntegerValue(), -7);
  EXPECT_EQ(rs->IdxField(2)->Name(), "s");
  EXPECT_EQ(rs->IdxField(2)->StringValue(), String("it's"));
  // The expected bytes are built with an explicit length of 2 so the leading zero byte is compared
  // too.
  EXPECT_EQ(rs->Field("b")->StringValue().Bytes(), std::string("\x00\xff", 2));
  DatePtr date = rs->Field("d")->DateValue();
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->SQLDateTime(), "2024-03-05 10:20:30");

  rs->MoveNext();
  EXPECT_TRUE(rs->Field("n")->IsNull());
  EXPECT_EQ(rs->Field("n")->IntegerValue(), 0);
  EXPECT_EQ(rs->Field("s")->StringValue(), String(""));
  EXPECT_EQ(rs->Field("d")->DateValue(), nullptr);

  rs->MoveNext();
  EXPECT_EQ(rs->Field("n")->IntegerValue(), 42);
  EXPECT_EQ(rs->Field("s")->StringValue(), String("12"));
  // A date without a time reads as midnight.
  EXPECT_EQ(rs->Field("d")->DateValue()->SQLDateTime(), "2024-03-05 00:00:00");
  // Two MoveNext calls leave the cursor on the third and last row; only the next one goes past the
  // end.
  EXPECT_FALSE(rs->IsEOF());
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_TRUE(rs->Field("n")->IsNull()) << "past the end every value reads as NULL";

  // An aggregate over no matching rows still gives one row, whose NULL value reads as 0.
  RecordSetPtr empty = db->SQLSelect("SELECT MAX(n) As max FROM t WHERE n > 100");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->RecordCount(), 1);
  EXPECT_EQ(empty->Field("max")->IntegerValue(), 0);
  // A plain filter with no match gives a record set of zero rows, not nullptr, which starts at
  // EOF.
  RecordSetPtr none = db->SQLSelect("SELECT * FROM t WHERE n = 1000");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_TRUE(none->IsEOF());
}

// The same query text, run again after ALTER TABLE, must show the new column, whether the change
// came through this connection or another on the same file, and whether the earlier run returned a
// row.
TEST_F(SQLiteDatabaseTest, ARepeatedQuerySeesColumnsAddedSinceItsLastRun) {
  SQLiteDatabasePtr db = NewDatabase();
  ASSERT_TRUE(db->CreateDatabaseFile());
  db->SQLExecute("CREATE TABLE t (ID Integer, a Text)");
  db->SQLExecute("INSERT INTO t VALUES (1, 'x')");
  SQLiteDatabasePtr other = NewDatabase();
  ASSERT_TRUE(other->Connect());
  const struct {
    const char* name;
    SQLiteDatabasePtr changer;  // the connection that adds the column
    const char* query;
  } cases[] = {{"this connection, a row", db, "SELECT * FROM t WHERE ID = 1"},
               {"this connection, no row", db, "SELECT * FROM t WHERE ID = 2"},
               {"another connection, a row", other, "SELECT * FROM t WHERE ID = 1"},
               {"another connection, no row", other, "SELECT * FROM t WHERE ID = 2"}};
  // Each case adds one more column (c1, c2, ...), so the expected count is the 2 original columns
  // plus added; for the third case, 2 + 3 = 5.
  int added = 0;
  for (const auto& c : cases) {
    // The query runs once before the change, so the second run is a repeat of the same text.
    ASSERT_NE(db->SQLSelect(c.query), nullptr) << c.name;
    const std::string column = "c" + std::to_string(++added);
    c.changer->SQLExecute("ALTER TABLE t ADD COLUMN " + column + " Text");
    ASSERT_FALSE(c.changer->Error()) << c.changer->ErrorMessage();
    RecordSetPtr rs = db->SQLSelect(c.query);
    ASSERT_NE(rs, nullptr) << c.name;
    EXPECT_EQ(rs->FieldCount(), 2 + added) << c.name;
    EXPECT_TRUE(rs->Field(column)) << c.name;
  }
}

// Both an explicit Close and dropping the last reference end an open transaction without
// committing it.
TEST_F(SQLiteDatabaseTest, ClosingNeverCommits) {
  {
    SQLiteDatabasePtr db = NewDatabase();
    ASSERT_TRUE(db->CreateDatabaseFile());
    db->SQLExecute("CREATE TABLE t (a Integer)");
    db->SQLExecute("BEGIN TRANSACTION");
    db->SQLExecute("INSERT INTO t VALUES (1)");
    db->Close();
    EXPECT_FALSE(db->IsConnected());
    ASSERT_TRUE(db->Connect());
    // Zero rows: the insert made inside the transaction was discarded by Close.
    EXPECT_EQ(db->SQLSelect("SELECT * FROM t")->RecordCount(), 0);
    db->SQLExecute("BEGIN TRANSACTION");
    db->SQLExecute("INSERT INTO t VALUES (2)");
  }  // released with the transaction open
  // A new connection, opened after db was released, sees that the second insert was not kept
  // either.
  SQLiteDatabasePtr again = NewDatabase();
  ASSERT_TRUE(again->Connect());
  EXPECT_EQ(again->SQLSelect("SELECT * FROM t")->RecordCount(), 0);
}

// The guard shortens the lock wait for this test so the busy case fails quickly; Previous reports
// the wait that was in force before, 5000.
TEST_F(SQLiteDatabaseTest, AWriterWaitsForAnotherConnectionsLockThenReportsBusy) {
  testsupport::ScopedBusyTimeout shortWait(200);
  EXPECT_EQ(shortWait.Previous(), 5000);
  SQLiteDatabasePtr holder = NewDatabase();
  ASSERT_TRUE(holder->CreateDatabaseFile());
  holder->SQLExecute("CREATE TABLE t (a Integer)");
  // IMMEDIATE takes the write lock at once but still lets others read, so writer connects, then
  // waits out the timeout on its INSERT and fails.
  holder->SQLExecute("BEGIN IMMEDIATE TRANSACTION");
  SQLiteDatabasePtr writer = NewDatabase();
  ASSERT_TRUE(writer->Connect()) << "reading the schema is not blocked by a pending write";
  writer->SQLExecute("INSERT INTO t VALUES (1)");
  EXPECT_TRUE(writer->Error());
  EXPECT_EQ(writer->ErrorMessage(), "database is locked");

  // An exclusive holder keeps even the schema from being read: no connection.
  holder->Close();
  ASSERT_TRUE(holder->Connect());
  // EXCLUSIVE also blocks reading, and Connect reads the schema, so a new connection fails with
  // the same message.
  holder->SQLExecute("BEGIN EXCLUSIVE TRANSACTION");
  SQLiteDatabasePtr late = NewDatabase();
  EXPECT_FALSE(late->Connect());
  EXPECT_EQ(late->ErrorMessage(), "database is locked");
}

// A termination signal stops a long statement and requests the quit, as a safe point between
// rows would, with nothing of the transaction kept; while signals are deferred it runs to its end.
TEST_F(SQLiteDatabaseTest, ATerminationSignalStopsALongStatementUnlessDeferred) {
  // The recursive query yields 300000 rows, long enough for the pending signal to be noticed
  // during the statement.
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) SELECT i FROM n";
  SQLiteDatabasePtr db = NewDatabase();
  ASSERT_TRUE(db->CreateDatabaseFile());
  db->SQLExecute("CREATE TABLE t (a Integer)");
  testsupport::PendingSignalGuard signal(SIGTERM);
  {
    // While this object lives, signals are deferred and the statement runs to its end, counting
    // all 300000 rows.
    SignalsDeferred deferred;
    RecordSetPtr all = db->SQLSelect("SELECT count(*) FROM (" + numbers + ")");
    ASSERT_NE(all, nullptr) << db->ErrorMessage();
    EXPECT_EQ(all->IdxField(1)->IntegerValue(), 300000);
  }
  // Outside the deferred block, the same query is stopped with EndException, and the quit exit
  // code follows the shell convention of 128 plus the signal number.
  EXPECT_THROW(db->SQLSelect("SELECT count(*) FROM (" + numbers + ")"), EndException);
  EXPECT_EQ(QuitExitCode(), 128 + SIGTERM);

  // The quit request is cleared, but the next long statement is stopped again and QuitSignal still
  // reports SIGTERM.
  ResetQuit();
  db->SQLExecute("BEGIN TRANSACTION");
  EXPECT_THROW(db->SQLExecute("INSERT INTO t " + numbers), EndException);
  EXPECT_EQ(QuitSignal(), SIGTERM);
  // After reconnecting, a count of 0 shows that the rows inserted before the stop, inside the open
  // transaction, were not kept.
  db->Close();
  ASSERT_TRUE(db->Connect());
  RecordSetPtr kept = db->SQLSelect("SELECT count(*) FROM t");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->IdxField(1)->IntegerValue(), 0);
}

// With kUserDomain, the folder is XDG_DATA_HOME when that is set, created with any missing levels,
// and otherwise HOME/.local/share. Any other domain value, here -32766, gives nullptr, as does a
// path that cannot be created.
TEST(ApplicationSupportFolder, IsTheXdgDataFolderCreatedWhenMissing) {
  testsupport::ScratchHome scratch("support-folder");
  scratch.Enter();
  const fs::path root = scratch.Root();
  scratch.Env().Set("XDG_DATA_HOME", (root / "deep/share").string());
  FolderItemPtr folder = CreateApplicationSupportFolderMBS(kUserDomain);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->NativePath(), (root / "deep/share").string());
  EXPECT_TRUE(fs::is_directory(root / "deep/share"));
  EXPECT_EQ(CreateApplicationSupportFolderMBS(-32766), nullptr) << "only the user domain";

  scratch.Env().Unset("XDG_DATA_HOME");
  scratch.Env().Set("HOME", (root / "home").string());
  folder = CreateApplicationSupportFolderMBS(kUserDomain);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->NativePath(), (root / "home/.local/share").string());

  // A regular file where a folder is needed makes creation fail, so the call returns nullptr.
  std::ofstream(root / "file") << "x";
  scratch.Env().Set("XDG_DATA_HOME", (root / "file/share").string());
  EXPECT_EQ(CreateApplicationSupportFolderMBS(kUserDomain), nullptr);
}

}  // namespace
