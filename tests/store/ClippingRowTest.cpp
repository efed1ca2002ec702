// Clipping rows: creation with its dates, queued updates, finders and deletion.
#include <gtest/gtest.h>

#include "platform/codec/Codec.h"
#include "platform/runtime/QuitRequest.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/ClippingTableRowTPX.h"
#include "store/StoreTestSupport.h"

namespace DB = ClippingDBManagerTPX;
using DB::ClippingTableRowTPX;
using DB::ClippingTableRowTPXPtr;
using storetest::FixedTime;
using storetest::kTenUTC;

namespace {

// Binds the shared row fixture to clippingTable, so Stored and the statement trace refer to that
// table.
class ClippingRow : public storetest::RowTest {
 protected:
  ClippingRow() : RowTest("clippingTable") {}
};

// Create runs two transactions. The first inserts only the ID and both dates as UTC text. The
// second is a save that queues one UPDATE per field that Create set: parent 5, both dates again in
// local time, then position 1.
TEST_F(ClippingRow, CreateInsertsUTCDatesThenSavesLocalOnes) {
  FixedTime time(kTenUTC, "KPT-2");  // local time is 12:00
  ClippingTableRowTPXPtr row = ClippingTableRowTPX::Create(5, 1);
  EXPECT_EQ(row->ID(), 1);
  EXPECT_EQ(Statements(), (std::vector<std::string>{
                              "BEGIN TRANSACTION",
                              "INSERT INTO clippingTable (ID,creationDateTime,modificationDateTime) VALUES "
                              "(1,'2024-03-05 10:00:00','2024-03-05 10:00:00')",
                              "COMMIT TRANSACTION",
                              "BEGIN TRANSACTION",
                              "UPDATE clippingTable SET clippingSetTablePointer='5' WHERE ID = 1",
                              "UPDATE clippingTable SET creationDateTime='2024-03-05 12:00:00' WHERE ID = 1",
                              "UPDATE clippingTable SET modificationDateTime='2024-03-05 12:00:00' WHERE ID = 1",
                              "UPDATE clippingTable SET the_position='1' WHERE ID = 1",
                              "COMMIT TRANSACTION",
                          }));
  // The columns the insert left empty read as 0 and empty text: nothing to queue.
  row->Name("");
  // These setters are given exactly what the empty columns read as, so they queue nothing and the
  // columns stay NULL instead of becoming '' or 0.
  row->PreviewStyle(0);
  EXPECT_FALSE(row->Modified());
  EXPECT_EQ(Stored(1, "name"), "NULL");
  EXPECT_EQ(Stored(1, "previewStyle"), "NULL");
  EXPECT_EQ(Stored(1, "fileAlias_b64"), "NULL");
}

// Save overwrites modificationDateTime with the clock's current time even right after a setter
// gave it a date; creationDateTime keeps the value it was given.
TEST_F(ClippingRow, SaveStampsTheModificationDateAndKeepsTheCreationDate) {
  FixedTime time(kTenUTC, "UTC0");
  ClippingTableRowTPXPtr row = ClippingTableRowTPX::Create(1, 1);
  auto created = std::make_shared<Date>(946684800, 0);  // 2000-01-01 00:00:00
  row->CreationDate(created);
  row->ModificationDate(std::make_shared<Date>(946684800, 0));
  // Moving the fixed clock 60 seconds on is what tells the stamped 10:01:00 apart from the 10:00
  // of creation.
  time.Set(kTenUTC + 60);
  row->Save();
  EXPECT_EQ(Stored(1, "creationDateTime"), "'2000-01-01 00:00:00'");
  EXPECT_EQ(Stored(1, "modificationDateTime"), "'2024-03-05 10:01:00'");
  EXPECT_EQ(row->CreationDate(), created) << "the getter returns the object it was given";
}

// Name is compared as bytes: the same text queues nothing, while a change of case alone does. The
// saved UPDATE doubles the apostrophe.
TEST_F(ClippingRow, NamesCompareByteForByteAndKeepTheirQuotes) {
  ClippingTableRowTPXPtr row = ClippingTableRowTPX::Create(1, 1);
  row->Name("Tom's");
  row->Save();
  row = ClippingTableRowTPX::FindForUID(1);
  EXPECT_EQ(row->Name(), String("Tom's"));
  row->Name("Tom's");
  EXPECT_FALSE(row->Modified());
  row->Name("TOM's");
  EXPECT_TRUE(row->Modified());
  // Clearing the trace leaves only this Save's statements, so at(1) is the first UPDATE after
  // BEGIN TRANSACTION.
  trace.clear();
  row->Save();
  EXPECT_EQ(Statements().at(1), "UPDATE clippingTable SET name='TOM''s' WHERE ID = 1");
}

// The alias goes out as Base64 with 76-character lines. It reads back as the same raw bytes with
// no encoding attached.
TEST_F(ClippingRow, FileAliasIsStoredAsBase64AndReadBackAsBytes) {
  std::string alias(200, '\0');
  // For i from 0 to 199 this gives the bytes 255 down to 56. Most of them are above 127, so any
  // text conversion along the way would alter them.
  for (size_t i = 0; i < alias.size(); ++i) alias[i] = static_cast<char>(255 - i);
  ClippingTableRowTPXPtr row = ClippingTableRowTPX::Create(1, 1);
  trace.clear();
  row->FileAlias(String(alias));
  row->Save();
  const std::string b64 = EncodeBase64(alias, 76);
  EXPECT_EQ(Statements().at(1), "UPDATE clippingTable SET fileAlias_b64='" + b64 + "' WHERE ID = 1");
  const String back = ClippingTableRowTPX::FindForUID(1)->FileAlias();
  EXPECT_EQ(back.Bytes(), alias);
  EXPECT_EQ(back.Encoding(), nullptr);
}

// With Create(parent, position), these rows get IDs 1, 2 and 3. The parent-7 rows come back sorted
// by position (1, then 3), although they were created as 3 then 1. Parent 9 gives an empty list,
// not an absent one. ID 4 was never created.
TEST_F(ClippingRow, FindersByParentAndPosition) {
  ClippingTableRowTPX::Create(7, 3);
  ClippingTableRowTPX::Create(7, 1);
  ClippingTableRowTPX::Create(8, 2);
  auto rows = ClippingTableRowTPX::FindEntriesForParentUID(7);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0]->Position(), 1);
  EXPECT_EQ((*rows)[1]->Position(), 3);
  auto none = ClippingTableRowTPX::FindEntriesForParentUID(9);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(ClippingTableRowTPX::FindForPositionWithinParent(8, 2)->ID(), 3);
  EXPECT_EQ(ClippingTableRowTPX::FindForPositionWithinParent(7, 2), nullptr);
  EXPECT_EQ(ClippingTableRowTPX::FindForUID(4), nullptr);
}

// A clipping without flavors is deleted in one transaction, and gWantsVacuum is set. A clipping
// with a flavor first has that flavor deleted, in its own transaction followed by VACUUM
// clippingFlavorTable. The clipping is deleted after it, followed by another VACUUM.
TEST_F(ClippingRow, DeleteRemovesFlavorsFirstAndLeavesTheVacuumToTheNextCommit) {
  ClippingTableRowTPXPtr row = ClippingTableRowTPX::Create(1, 1);
  DB::ClippingFlavorRowTPX::Create(row->ID());
  ClippingTableRowTPXPtr file = ClippingTableRowTPX::Create(1, 2);
  file->Type(2);
  file->Save();

  trace.clear();
  file->Delete();
  EXPECT_EQ(Statements(), (std::vector<std::string>{"BEGIN TRANSACTION", "DELETE FROM clippingTable WHERE ID = 2",
                                                     "COMMIT TRANSACTION"}));
  EXPECT_TRUE(DB::gWantsVacuum);

  trace.clear();
  row->Delete();
  EXPECT_EQ(Statements(), (std::vector<std::string>{
                              "BEGIN TRANSACTION", "DELETE FROM clippingFlavorTable WHERE ID = 1",
                              "COMMIT TRANSACTION", "VACUUM clippingFlavorTable", "BEGIN TRANSACTION",
                              "DELETE FROM clippingTable WHERE ID = 1", "COMMIT TRANSACTION",
                              "VACUUM clippingFlavorTable"}));
  // With IDs 1 and 2 both deleted, the table is empty, so the next ID starts again from 1.
  EXPECT_EQ(ClippingTableRowTPX::Create(1, 1)->ID(), 1) << "the freed highest ID comes back";
}

// Rebuilds clippingTable without its previewStyle column and with one row (ID 1, parent 4), so
// every read of it meets a record that lacks a column.
class ClippingRowWithoutPreviewStyle : public ClippingRow {
 protected:
  void SetUp() override {
    ClippingRow::SetUp();
    DB::PrimaryDatabase->SQLExecute("DROP TABLE clippingTable");
    DB::PrimaryDatabase->SQLExecute(
        "CREATE TABLE clippingTable (ID Integer, clippingSetTablePointer Integer, creationDateTime TimeStamp, "
        "modificationDateTime TimeStamp, the_position Integer, name Text, type Integer, fileAlias_b64 Blob)");
    DB::PrimaryDatabase->SQLExecute("INSERT INTO clippingTable (ID, clippingSetTablePointer) VALUES (1, 4)");
  }
};

// Before throwing, the constructor logs the columns it did receive, in table order.
TEST_F(ClippingRowWithoutPreviewStyle, FindForUIDRaisesIncompleteRecord) {
  EXPECT_THROW(ClippingTableRowTPX::FindForUID(1), DB::IncompleteDBRecordException);
  ASSERT_FALSE(log.debug.empty());
  EXPECT_EQ(log.debug.back(),
            "ClippingDBManagerTPX.ClippingTableRowTPX.Constructor records: ID, clippingSetTablePointer, "
            "creationDateTime, modificationDateTime, the_position, name, type, fileAlias_b64");
}

// The parent finder meets the same incomplete record but handles it differently: it writes a
// message to the console, requests a quit and throws EndException.
TEST_F(ClippingRowWithoutPreviewStyle, FindEntriesForParentUIDTellsTheUserAndQuits) {
  EXPECT_THROW(ClippingTableRowTPX::FindEntriesForParentUID(4), EndException);
  EXPECT_TRUE(QuitRequested());
  EXPECT_NE(console.output.find("oudated clipping db - please delete"), std::string::npos);
}

}  // namespace
