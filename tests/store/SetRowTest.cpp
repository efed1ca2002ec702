// Set rows: IDs and NULL columns of a new row, queued updates, finders, deletion.
#include <gtest/gtest.h>

#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/ClippingSetTableRowTPX.h"
#include "store/ClippingTableRowTPX.h"
#include "store/StoreTestSupport.h"

namespace DB = ClippingDBManagerTPX;
using DB::ClippingSetTableRowTPX;
using DB::ClippingSetTableRowTPXPtr;
using storetest::FixedTime;
using storetest::kTenUTC;

namespace {

// Fixture for clippingSetTable rows; the RowTest base is given the table name, and the trace,
// Statements() and Stored() used below come from that base.
class SetRow : public storetest::RowTest {
 protected:
  SetRow() : RowTest("clippingSetTable") {}
};

// A new row's ID is one past the highest ID in the table, not a count of rows. With IDs 1, 2 and 5
// present, the next Create returns 6 even though 3 and 4 are free.
TEST_F(SetRow, CreateTakesTheNextIDAndLeavesEmptyValuesNull) {
  FixedTime time(kTenUTC, "UTC0");
  // Create inserts only ID and the two timestamps in one transaction, then writes the position in
  // a second. The empty name and the zero bin count are never written, so those columns stay NULL.
  ClippingSetTableRowTPXPtr row = ClippingSetTableRowTPX::Create(3, "", 0);
  EXPECT_EQ(row->ID(), 1);
  EXPECT_EQ(Statements(), (std::vector<std::string>{
                              "BEGIN TRANSACTION",
                              "INSERT INTO clippingSetTable (ID,creationDateTime,modificationDateTime) VALUES "
                              "(1,'2024-03-05 10:00:00','2024-03-05 10:00:00')",
                              "COMMIT TRANSACTION",
                              "BEGIN TRANSACTION",
                              "UPDATE clippingSetTable SET the_position='3' WHERE ID = 1",
                              "COMMIT TRANSACTION",
                          }));
  EXPECT_EQ(Stored(1, "the_position"), "3");
  EXPECT_EQ(Stored(1, "name"), "NULL");
  EXPECT_EQ(Stored(1, "binCount"), "NULL");
  EXPECT_EQ(Stored(1, "creationDateTime"), "'2024-03-05 10:00:00'");

  // Rows inserted directly, leaving 3 and 4 unused, show that gaps are not filled.
  DB::SQLExecute("INSERT INTO clippingSetTable (ID) VALUES (2)");
  DB::SQLExecute("INSERT INTO clippingSetTable (ID) VALUES (5)");
  EXPECT_EQ(ClippingSetTableRowTPX::Create(1, "x", 1)->ID(), 6);
}

// Save sends only the values that differ from what the row already holds, and it stamps the
// modification time of the save itself.
TEST_F(SetRow, SaveWritesOnlyChangesAndStampsTheTimeOfTheSave) {
  FixedTime time(kTenUTC, "UTC0");
  ClippingSetTableRowTPXPtr row = ClippingSetTableRowTPX::Create(1, "first", 2);
  // The clock moves one hour ahead, so a stamp written by the later Save reads 11:00 rather than
  // the 10:00 of creation.
  time.Set(kTenUTC + 3600);

  trace.clear();
  // These are the same values Create gave, so Save has nothing to send.
  row->Name("first");
  row->BinCount(2);
  row->Save();
  EXPECT_TRUE(trace.empty()) << "unchanged values queue nothing";

  // Changing the object the getter returns queues nothing either.
  row->ModificationDate()->SetYear(1999);
  EXPECT_FALSE(row->Modified());

  // Two name changes before one Save collapse into a single UPDATE that carries the last value,
  // with its quote doubled for SQL.
  row->Name("it's");
  row->Name("it's final");
  // The date passed in is not stored: Save writes the time of the save, 11:00, over it.
  row->ModificationDate(std::make_shared<Date>(0, 0));
  row->Save();
  EXPECT_EQ(Statements(), (std::vector<std::string>{
                              "BEGIN TRANSACTION",
                              "UPDATE clippingSetTable SET name='it''s final' WHERE ID = 1",
                              "UPDATE clippingSetTable SET modificationDateTime='2024-03-05 11:00:00' WHERE ID = 1",
                              "COMMIT TRANSACTION",
                          }));
  // Reading the row back shows the saved name and stamp, and the bin count unchanged since Create.
  ClippingSetTableRowTPXPtr back = ClippingSetTableRowTPX::FindForUID(1);
  EXPECT_EQ(back->Name(), String("it's final"));
  EXPECT_EQ(back->ModificationDate()->SQLDateTime(), "2024-03-05 11:00:00");
  EXPECT_EQ(back->BinCount(), 2);
}

TEST_F(SetRow, CountingAndFindingByPosition) {
  // The four sets get IDs 1 to 4 in this order.
  for (int32_t position : {0, 1, 2, -1}) ClippingSetTableRowTPX::Create(position, "s", 1);
  // The count is 2 although four rows exist, so not every row is counted.
  EXPECT_EQ(ClippingSetTableRowTPX::GetTotalSetCount(), 2);
  EXPECT_EQ(ClippingSetTableRowTPX::FindForPosition(2)->ID(), 3);
  EXPECT_EQ(ClippingSetTableRowTPX::FindForPosition(-1)->ID(), 4);
  EXPECT_EQ(ClippingSetTableRowTPX::FindForPosition(7), nullptr);
  // Position 0 equals the new row's NULL as read, so it stays NULL: sorted
  // first and not found at 0.
  EXPECT_EQ(ClippingSetTableRowTPX::FindForPosition(0), nullptr);
  // AllSets orders rows by position with the NULL row first: ID 1 (NULL), ID 4 (-1), ID 2 (1), ID
  // 3 (2).
  std::vector<int32_t> ids;
  for (const auto& set : ClippingSetTableRowTPX::AllSets()) ids.push_back(set->ID());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 4, 2, 3}));
}

// Delete removes each clipping's flavor before that clipping, and all of the clippings before the
// set row itself.
TEST_F(SetRow, DeleteRemovesClippingsWithTheirFlavorsFirst) {
  ClippingSetTableRowTPXPtr set = ClippingSetTableRowTPX::Create(1, "s", 2);
  for (int32_t position : {1, 2}) {
    auto clipping = DB::ClippingTableRowTPX::Create(set->ID(), position);
    DB::ClippingFlavorRowTPX::Create(clipping->ID());
  }
  // The trace is cleared so that only statements sent by Delete are examined.
  trace.clear();
  set->Delete();
  std::vector<std::string> deletes;
  // Only DELETE statements are compared; transaction statements and any other statements are
  // filtered out.
  for (const std::string& s : Statements()) {
    if (s.rfind("DELETE", 0) == 0) deletes.push_back(s);
  }
  EXPECT_EQ(deletes, (std::vector<std::string>{
                         "DELETE FROM clippingFlavorTable WHERE ID = 1", "DELETE FROM clippingTable WHERE ID = 1",
                         "DELETE FROM clippingFlavorTable WHERE ID = 2", "DELETE FROM clippingTable WHERE ID = 2",
                         "DELETE FROM clippingSetTable WHERE ID = 1"}));
  EXPECT_TRUE(DB::gWantsVacuum);
  EXPECT_EQ(ClippingSetTableRowTPX::GetTotalSetCount(), 0);
}

// A row built from a record set that lacks one of its columns throws NilObjectException rather
// than leaving the field unset.
TEST_F(SetRow, AMissingColumnRaisesNilObject) {
  ClippingSetTableRowTPX::Create(1, "s", 1);
  // The select takes only ID and name, leaving out the_position, binCount and the date columns.
  RecordSetPtr partial = DB::SQLSelect("SELECT ID, name FROM clippingSetTable");
  EXPECT_THROW(ClippingSetTableRowTPX{partial}, NilObjectException);
}

}  // namespace
