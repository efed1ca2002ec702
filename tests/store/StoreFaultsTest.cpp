// Failures that must not pass as success: unwritable side files, statements
// and commits SQLite rejects inside the store's transaction, and side-file
// names that would reach outside the bundle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "model/Clipping.h"
#include "model/ClippingFlavor.h"
#include "model/ClippingSet.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/ClippingSetTableRowTPX.h"
#include "store/ClippingStorageManager.h"
#include "store/ClippingTableRowTPX.h"
#include "store/StoreTestSupport.h"
#include "support/Guards.h"

namespace DB = ClippingDBManagerTPX;
namespace fs = std::filesystem;
using DB::ClippingFlavorRowTPX;

namespace {

// Builds a one-bin set named "s" whose clipping in bin 1 has a single PICT flavor holding data.
ClippingSetPtr SetWithOneFlavor(const std::string& data) {
  auto flavor = std::make_shared<ClippingFlavor>();
  flavor->SetDataAndScrapType(String(data), 0x50494354);  // 'PICT'
  auto clipping = std::make_shared<Clipping>(1);
  clipping->AppendFlavor(flavor);
  auto set = std::make_shared<ClippingSet>();
  set->SetName("s");
  set->SetBinCount(1);
  set->SetClipping(1, clipping);
  return set;
}

// Each test starts with the store open; transactions are begun within each test as needed.
class StoreFaults : public storetest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    DB::Init();
  }
};

TEST_F(StoreFaults, ASideFileThatCannotBeWrittenFailsTheWriteWithItsPath) {
  // A folder in the side file's place cannot be opened for writing, even by root.
  fs::create_directories(Bundle() / "1");
  DB::BeginTransaction();
  try {
    // 5000 bytes send the data to side file "1", where a folder stands. The IOException message
    // starts with "Can't write file at <path> (", and the same text is the last debug log line.
    DB::ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(1);
    row->Data(String(std::string(5000, 'd')));
    FAIL() << "no exception";
  } catch (const IOException& e) {
    const std::string prefix = "Can't write file at " + (Bundle() / "1").string() + " (";
    EXPECT_EQ(e.Message.rfind(prefix, 0), 0u) << e.Message;
    EXPECT_EQ(log.debug.back(), e.Message);
  }
}

TEST_F(StoreFaults, AnImportWhoseSideFileFailsCommitsNothing) {
  fs::create_directories(Bundle() / "1");
  DB::BeginTransaction();
  // The set row is written before the flavor's side file fails. After the reset neither row
  // exists, so the failed import committed nothing.
  EXPECT_THROW(ClippingStorageManager::StoreClippingSet(1, SetWithOneFlavor(std::string(9000, 'x'))), IOException);
  // The program ends without CloseDatabase: the open transaction is rolled back.
  storetest::ResetStore();
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM clippingSetTable"), std::vector<std::string>{"0"});
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM clippingFlavorTable"), std::vector<std::string>{"0"});
}

TEST_F(StoreFaults, AStatementRejectedInsideTheTransactionRaisesSQLitesMessage) {
  // The store as the database sees it when it may not be written.
  DB::PrimaryDatabase->SQLExecute("PRAGMA query_only = 1");
  EXPECT_NO_THROW(DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (1)")) << "outside: ignored";

  DB::BeginTransaction();
  try {
    DB::ClippingSetTableRowTPX::Create(1, "s", 1);
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message, "attempt to write a readonly database");
    EXPECT_NE(e.ErrorNumber, 0);
  }
}

TEST_F(StoreFaults, AStatementRejectedForAMissingJournalFolderRaises) {
  // The journal cannot be created where a folder of its name stands.
  DB::CloseDatabase();
  DB::Init();
  // A folder at the journal's name keeps SQLite from creating the journal, so the first write in
  // the transaction throws IOException.
  fs::create_directories(fs::path(DatabasePath().string() + "-journal"));
  DB::BeginTransaction();
  EXPECT_THROW(DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (1)"), IOException);
  fs::remove(fs::path(DatabasePath().string() + "-journal"));
}

// CloseDatabase commits the open transaction. A reader holding its lock makes that commit fail
// with "database is locked". Even so, PrimaryDatabase ends null and TransactionLevel ends at 0,
// and the row never reaches the file.
TEST_F(StoreFaults, ARejectedCommitRaisesAndCloseDatabaseStillCloses) {
  DB::CloseDatabase();
  // The 50 ms wait is set before Init, which opens the connection, so the blocked commit gives up
  // quickly.
  testsupport::ScopedBusyTimeout shortWait(50);
  DB::Init();
  DB::BeginTransaction();
  DB::ClippingSetTableRowTPX::Create(1, "kept out", 1);

  // Another program reading the store holds its shared lock past our commit.
  SQLiteDatabasePtr reader = OpenDirect();
  reader->SQLExecute("BEGIN TRANSACTION");
  ASSERT_NE(reader->SQLSelect("SELECT count(*) FROM clippingSetTable"), nullptr);

  try {
    DB::CloseDatabase();
    FAIL() << "no exception";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message, "database is locked");
  }
  EXPECT_EQ(DB::PrimaryDatabase, nullptr);
  EXPECT_EQ(DB::TransactionLevel, 0);
  reader->SQLExecute("COMMIT TRANSACTION");
  reader->Close();
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM clippingSetTable"), std::vector<std::string>{"0"});
}

// Another connection holds an exclusive lock and releases it from a thread after 300 ms. Create
// waits within the 2000 ms limit and succeeds. A wait of at least 250 ms shows it did not fail and
// retry instantly.
TEST_F(StoreFaults, AWriteWaitsForAnotherProgramsLockAndGoesThroughWhenItEndsInTime) {
  EXPECT_EQ(SQLiteDatabase::BusyTimeoutMilliseconds(), 5000) << "the store waits five seconds for a lock";
  // The same wait, shortened so that a write that does not wait fails quickly.
  testsupport::ScopedBusyTimeout wait(2000);
  DB::CloseDatabase();
  DB::Init();
  SQLiteDatabasePtr other = OpenDirect();
  other->SQLExecute("BEGIN EXCLUSIVE TRANSACTION");
  ASSERT_FALSE(other->Error()) << other->ErrorMessage();
  const auto start = std::chrono::steady_clock::now();
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->SQLExecute("COMMIT TRANSACTION");
  });
  DB::ClippingSetTableRowTPXPtr set;
  EXPECT_NO_THROW(set = DB::ClippingSetTableRowTPX::Create(1, "after the lock", 1));
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  other->Close();
  EXPECT_NE(set, nullptr);
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "the write did not wait for the lock";
  DB::CloseDatabase();
  EXPECT_EQ(Sqlite3("SELECT name FROM clippingSetTable"), std::vector<std::string>{"after the lock"});
}

// A case label paired with the raw value written into the_data_filename.
struct HostileName {
  const char* name;
  const char* value;
};

void PrintTo(const HostileName& row, std::ostream* os) { *os << row.name << " (" << row.value << ")"; }

class HostileSideFileName : public StoreFaults, public ::testing::WithParamInterface<HostileName> {};

// Each value points outside the bundle, at a folder, or into a subfolder. Reading the flavor,
// deleting its clipping and deleting its set all throw IncompleteDBRecordException, and no file
// beside the bundle or the bundle itself is removed.
TEST_P(HostileSideFileName, NamesNoFileAndMakesTheRowIncomplete) {
  // A file beside the bundle that a crafted name would reach.
  std::ofstream(SupportFolder() / "victim") << "keep me";
  DB::ClippingSetTableRowTPXPtr set = DB::ClippingSetTableRowTPX::Create(1, "s", 1);
  DB::ClippingTableRowTPXPtr clipping = DB::ClippingTableRowTPX::Create(set->ID(), 1);
  ClippingFlavorRowTPX::Create(clipping->ID());
  // The UPDATE has no WHERE clause and reaches the one flavor row. The value is spliced in raw,
  // and none of the case values holds a quote.
  DB::SQLExecute(std::string("UPDATE clippingFlavorTable SET the_data_filename = '") + GetParam().value + "'");

  EXPECT_THROW(ClippingFlavorRowTPX::FindForUID(1), DB::IncompleteDBRecordException);
  EXPECT_THROW(clipping->Delete(), DB::IncompleteDBRecordException);
  EXPECT_THROW(set->Delete(), DB::IncompleteDBRecordException);
  EXPECT_TRUE(fs::exists(SupportFolder() / "victim"));
  EXPECT_TRUE(fs::is_directory(Bundle()));
}

// PrintTo shows each case's label and value in failure messages.
INSTANTIATE_TEST_SUITE_P(Names, HostileSideFileName,
                         ::testing::Values(HostileName{"BesideTheBundle", "../victim"},
                                           HostileName{"ParentFolder", ".."}, HostileName{"BundleItself", "."},
                                           HostileName{"AbsolutePath", "/etc/hostname"},
                                           HostileName{"SubFolder", "sub/1"}),
                         storetest::RowName());

}  // namespace
