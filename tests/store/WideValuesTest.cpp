// Values stored past 32 bits or not as integers where the store expects a
// 32-bit integer: they are refused, never wrapped into another row's value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/Clipping.h"
#include "model/ClippingFlavor.h"
#include "model/ClippingSet.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingStorageManager.h"
#include "store/SideFiles.h"
#include "store/StoreTestSupport.h"
#include "support/Programs.h"

namespace DB = ClippingDBManagerTPX;
namespace fs = std::filesystem;

namespace {

// One set named "new" with one bin holding a single clipping whose only flavor carries 9000 bytes
// of data, so the import has flavor data to write before it can fail.
ClippingSetPtr SetWithLargeFlavor() {
  auto flavor = std::make_shared<ClippingFlavor>();
  flavor->SetDataAndScrapType(String(std::string(9000, 'n')), 0x50494354);  // 'PICT'
  auto clipping = std::make_shared<Clipping>(1);
  clipping->AppendFlavor(flavor);
  auto set = std::make_shared<ClippingSet>();
  set->SetName("new");
  set->SetBinCount(1);
  set->SetClipping(1, clipping);
  return set;
}

std::string FileBytes(const fs::path& path) { return testsupport::ReadFile(path); }

// One case: name labels the test, table is the table that gets the odd row, and literal is the SQL
// text inserted as that row's ID.
struct WideID {
  std::string name;
  std::string table;
  std::string literal;
};

// Lets gtest show only the case name when it prints a parameter.
void PrintTo(const WideID& row, std::ostream* out) { *out << row.name; }

class WideIDs : public storetest::StoreTest, public ::testing::WithParamInterface<WideID> {};

TEST_P(WideIDs, FailTheImportWithoutWritingOrTouchingSideFiles) {
  // A committed set at position 1 whose one flavor keeps its data in side file "1".
  DB::Init();
  // The three rows chain set, clipping and flavor through their pointer columns, each with ID 1.
  DB::SQLExecute("INSERT INTO clippingSetTable (ID, the_position, binCount) VALUES (1, 1, 1)");
  DB::SQLExecute("INSERT INTO clippingTable (ID, clippingSetTablePointer, the_position) VALUES (1, 1, 1)");
  DB::SQLExecute("INSERT INTO clippingFlavorTable (ID, clippingTablePointer, the_data_filename) VALUES (1, 1, '1')");
  // Known content, so the check after the failed import can tell whether the committed side file
  // was overwritten.
  std::ofstream(Bundle() / "1", std::ios::binary) << "committed side file";
  // The odd row; in the set table it sits at the position the import writes.
  if (GetParam().table == "clippingSetTable") {
    // Position 2 is the one StoreClippingSet(2, ...) below writes, so the import must read this
    // row.
    DB::SQLExecute("INSERT INTO clippingSetTable (ID, the_position) VALUES (" + GetParam().literal + ", 2)");
  } else {
    // The other tables get a bare row with no parent pointer.
    DB::SQLExecute("INSERT INTO " + GetParam().table + " (ID) VALUES (" + GetParam().literal + ")");
  }
  DB::CloseDatabase();
  // The reference text the database must still match after the failed import.
  const std::vector<std::string> before = Sqlite3(".dump");

  DB::Init();
  // The import runs inside a transaction that is never committed.
  DB::BeginTransaction();
  EXPECT_THROW(ClippingStorageManager::StoreClippingSet(2, SetWithLargeFlavor()), OutOfBoundsException);
  // Uncommitted side files are dropped before the store is reset, as on a program exit with
  // nothing committed.
  DB::DiscardUncommittedSideFiles();
  storetest::ResetStore();  // the program ends without committing

  // Equal dumps mean no row was added, removed or rewritten, the odd row included.
  EXPECT_EQ(Sqlite3(".dump"), before);
  EXPECT_EQ(FileBytes(Bundle() / "1"), "committed side file");
  // No side file appears for the new flavor.
  EXPECT_FALSE(fs::exists(Bundle() / "2"));
}

// Every table paired with every literal, less one literal per table: 3 tables times 7 literals
// gives 21 cases.
std::vector<WideID> WideIDCases() {
  std::vector<WideID> cases;
  const std::pair<const char*, const char*> literals[] = {
      {"TwoToThe32", "4294967296"},       {"TwoToThe32Plus1", "4294967297"}, {"TwoToThe31", "2147483648"},
      {"Int32Max", "2147483647"},         {"BelowInt32Min", "-2147483649"},  {"Text", "'x'"},
      {"Real", "1.5"},                    {"Blob", "X'01'"},
  };
  for (const std::string table : {"clippingSetTable", "clippingTable", "clippingFlavorTable"}) {
    for (const auto& [name, literal] : literals) {
      // Replacing the set that holds the last ID frees it; a low ID is
      // harmless unless its row is read, as only the set at the written
      // position is.
      const bool setTable = table == "clippingSetTable";
      // For clippingSetTable the skipped literal is Int32Max; for clippingTable and
      // clippingFlavorTable it is BelowInt32Min.
      if (setTable ? std::string(name) == "Int32Max" : std::string(name) == "BelowInt32Min") continue;
      // The test name joins table and literal name, for example "clippingTable_Text".
      cases.push_back({table + "_" + name, table, literal});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Store, WideIDs, ::testing::ValuesIn(WideIDCases()), storetest::RowName());

// literal is what goes into the settings row as the current position; stored is the value expected
// there after validation.
struct WidePosition {
  std::string name;
  std::string literal;
  std::string stored;
};

void PrintTo(const WidePosition& row, std::ostream* out) { *out << row.name; }

class WideCurrentPosition : public storetest::StoreTest, public ::testing::WithParamInterface<WidePosition> {};

TEST_P(WideCurrentPosition, IsReplacedByTheFirstPositionHoldingASet) {
  DB::Init();
  DB::SQLExecute("INSERT INTO clippingSetTable (ID, the_position) VALUES (1, 0)");
  // Only positions 0 and 3 hold sets, so 0 is the first position holding one.
  DB::SQLExecute("INSERT INTO clippingSetTable (ID, the_position) VALUES (2, 3)");
  DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (" + GetParam().literal + ")");
  // A current position that is not a whole number naming a set's position is expected to be
  // replaced here.
  ClippingStorageManager::ValidateDB();
  EXPECT_EQ(Sqlite3("SELECT currentClippingSetPosition FROM clippingsSettingsTable"),
            std::vector<std::string>{GetParam().stored});
}

// 4294967299 is 2^32 + 3 and -4294967293 is -2^32 + 3; both share their low 32 bits with 3, yet
// both must become 0, not the set at 3. 3.5 and 'x' also become 0.
INSTANTIATE_TEST_SUITE_P(Store, WideCurrentPosition,
                         ::testing::Values(WidePosition{"HoldsASet", "3", "3"},
                                           WidePosition{"WrapsToASet", "4294967299", "0"},
                                           WidePosition{"NegativeWrapsToASet", "-4294967293", "0"},
                                           WidePosition{"Text", "'x'", "0"},
                                           WidePosition{"RealNearASet", "3.5", "0"}),
                         storetest::RowName());

}  // namespace
