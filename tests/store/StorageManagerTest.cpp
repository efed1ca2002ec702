// Writing whole clipping sets and keeping the current set position valid.
#include <gtest/gtest.h>

#include "errors/Exceptions.h"
#include "model/Clipping.h"
#include "model/ClippingFlavor.h"
#include "model/ClippingSet.h"
#include "model/OSTypeUtilities.h"
#include "platform/codec/Codec.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingSetTableRowTPX.h"
#include "store/ClippingStorageManager.h"
#include "store/StoreTestSupport.h"

namespace DB = ClippingDBManagerTPX;
namespace CSM = ClippingStorageManager;
using DB::ClippingSetTableRowTPX;
using storetest::FixedTime;
using storetest::kTenUTC;

namespace {

// Builds a flavor whose scrap type is the four-character code turned into a number by
// OSTypeUtilities.
ClippingFlavorPtr CodeFlavor(const char* code, const String& data) {
  auto flavor = std::make_shared<ClippingFlavor>();
  flavor->SetDataAndScrapType(data, OSTypeUtilities::OSType(String(code)));
  return flavor;
}

// Builds a type 1 clipping with flavorCount flavors. The first is TEXT and the rest are PICT. Each
// flavor's data reads "name data i", so flavors with equal columns can still be told apart by
// their data.
ClippingPtr TextClipping(const std::string& name, int flavorCount) {
  auto clipping = std::make_shared<Clipping>(1);
  clipping->SetName(String(name));
  for (int i = 0; i < flavorCount; ++i) {
    clipping->AppendFlavor(CodeFlavor(i == 0 ? "TEXT" : "PICT", String(name + " data " + std::to_string(i))));
  }
  return clipping;
}

// The bin count is set apart from the bins that are filled, so bins may be left empty or the count
// may be -1 with no bins.
ClippingSetPtr MakeSet(const std::string& name, int32_t binCount, const std::vector<std::pair<int32_t, ClippingPtr>>& bins) {
  auto set = std::make_shared<ClippingSet>();
  set->SetName(String(name));
  set->SetBinCount(binCount);
  for (const auto& [position, clipping] : bins) set->SetClipping(position, clipping);
  return set;
}

// Each test starts with the store open and the trace empty, so Statements() shows only what the
// test itself sends.
class StorageManager : public storetest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    DB::Init();
    trace.clear();
  }
  // The rows of a query over the open store, columns joined by "|".
  std::vector<std::string> Rows(const std::string& query) {
    std::vector<std::string> rows;
    RecordSetPtr rs = DB::SQLSelect(query);
    // A failed select yields the single row "<error>", so a comparison fails visibly instead of
    // matching an empty result.
    if (!rs) return {"<error>"};
    while (!rs->IsEOF()) {
      std::string row;
      // Fields are indexed from 1, and a NULL field prints as "NULL" so that it differs from an
      // empty string.
      for (int32_t i = 1; i <= rs->FieldCount(); ++i) {
        if (i > 1) row += "|";
        DatabaseFieldPtr field = rs->IdxField(i);
        row += field->IsNull() ? "NULL" : field->StringValue().Bytes();
      }
      rows.push_back(row);
      rs->MoveNext();
    }
    return rows;
  }
};

// Only bins 2 and 4 of five hold clippings. The set keeps binCount 5 but gets just two
// clippingTable rows, each with its bin as the_position and with type 1 and previewStyle 1.
TEST_F(StorageManager, EmptyBinsWriteNothing) {
  CSM::StoreClippingSet(1, MakeSet("five", 5, {{2, TextClipping("two", 1)}, {4, TextClipping("four", 1)}}));
  EXPECT_EQ(Rows("SELECT ID, the_position, name, binCount FROM clippingSetTable"),
            std::vector<std::string>{"1|1|five|5"});
  EXPECT_EQ(Rows("SELECT clippingSetTablePointer, the_position, name, type, previewStyle FROM clippingTable "
                 "ORDER BY ID"),
            (std::vector<std::string>{"1|2|two|1|1", "1|4|four|1|1"}));
}

TEST_F(StorageManager, ASetNeverSizedWritesItsBinCountAndNoClippings) {
  // A bin count of -1 is stored as given, and the set writes no clipping rows.
  CSM::StoreClippingSet(1, MakeSet("unsized", -1, {}));
  EXPECT_EQ(Rows("SELECT binCount FROM clippingSetTable"), std::vector<std::string>{"-1"});
  EXPECT_TRUE(Rows("SELECT * FROM clippingTable").empty());
}

// Storing over position 1 first deletes the old set completely. The old set had clipping a with 2
// flavors and clipping b with 1, giving 3 + 2 + 1 = 6 DELETEs. The set at position 2 is left as it
// was.
TEST_F(StorageManager, StoringAtAnOccupiedPositionReplacesTheWholeSet) {
  CSM::StoreClippingSet(1, MakeSet("old", 2, {{1, TextClipping("a", 2)}, {2, TextClipping("b", 1)}}));
  CSM::StoreClippingSet(2, MakeSet("other", 1, {{1, TextClipping("c", 1)}}));
  trace.clear();
  CSM::StoreClippingSet(1, MakeSet("new", 1, {{1, TextClipping("d", 1)}}));
  size_t deletes = 0;
  for (const std::string& s : Statements()) deletes += s.rfind("DELETE", 0) == 0;
  EXPECT_EQ(deletes, 6u) << "three flavors, two clippings and the set";
  EXPECT_EQ(Rows("SELECT the_position, name FROM clippingSetTable ORDER BY the_position"),
            (std::vector<std::string>{"1|new", "2|other"}));
  EXPECT_EQ(Rows("SELECT name FROM clippingTable ORDER BY name"), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(Rows("SELECT count(*) FROM clippingFlavorTable"), std::vector<std::string>{"2"});

  // At a free position nothing is deleted.
  trace.clear();
  // Position 3 holds no set, so storing there sends no DELETE of any kind.
  CSM::StoreClippingSet(3, MakeSet("third", 0, {}));
  for (const std::string& s : Statements()) EXPECT_NE(s.rfind("DELETE", 0), 0u) << s;
}

// The clock reads 10:00 when the clippings are built and 10:02 when the set is stored. Every row
// gets 10:02 as its modification time. Creation dates given explicitly are kept: 2000-01-01 for
// the text clipping and 2001-01-01 for the set. The file clipping, given no creation date, carries
// 10:00.
TEST_F(StorageManager, ClippingsCarryTheirValuesAndFlavorsInOrder) {
  FixedTime time(kTenUTC, "UTC0");
  auto text = TextClipping("three", 3);
  text->SetPreviewStyle(4);
  text->SetCreationDateTime(std::make_shared<Date>(946684800, 0));
  auto file = std::make_shared<Clipping>(2);
  file->SetName(String("file"));
  // The alias starts with a NUL byte, so its length of 7 is passed explicitly. It is expected as
  // EncodeBase64 of those bytes, while the text clipping's alias column stays NULL.
  file->SetFileAlias(String(std::string("\x00\x01alias", 7)));
  auto set = MakeSet("mixed", 2, {{1, text}, {2, file}});
  set->SetCreationDateTime(std::make_shared<Date>(978307200, 0));  // 2001-01-01
  time.Set(kTenUTC + 120);
  CSM::StoreClippingSet(1, set);

  EXPECT_EQ(Rows("SELECT name, type, previewStyle, creationDateTime, modificationDateTime, fileAlias_b64 FROM "
                 "clippingTable ORDER BY the_position"),
            (std::vector<std::string>{"three|1|4|2000-01-01 00:00:00|2024-03-05 10:02:00|NULL",
                                      "file|2|1|2024-03-05 10:00:00|2024-03-05 10:02:00|" +
                                          EncodeBase64(std::string("\x00\x01alias", 7), 76)}));
  EXPECT_EQ(Rows("SELECT creationDateTime, modificationDateTime FROM clippingSetTable"),
            std::vector<std::string>{"2001-01-01 00:00:00|2024-03-05 10:02:00"});
  // Flavor IDs follow the order of the flavors within the clipping. Only the TEXT flavor gets
  // the_data_encoding 'macintosh'. The uti and flags columns stay NULL for flavors typed by a
  // code.
  EXPECT_EQ(Rows("SELECT ID, clippingTablePointer, type, quote(uti), quote(flags), the_data_encoding FROM "
                 "clippingFlavorTable ORDER BY ID"),
            (std::vector<std::string>{"1|1|1413830740|NULL|NULL|macintosh", "2|1|1346978644|NULL|NULL|NULL",
                                      "3|1|1346978644|NULL|NULL|NULL"}));
  // The two PICT flavors agree in every column above: their data tells which one got which ID.
  EXPECT_EQ(Rows("SELECT ID, the_data_b64 FROM clippingFlavorTable ORDER BY ID"),
            (std::vector<std::string>{"1|" + EncodeBase64("three data 0", 76), "2|" + EncodeBase64("three data 1", 76),
                                      "3|" + EncodeBase64("three data 2", 76)}));
}

TEST_F(StorageManager, NamesAreStoredWithEveryByteTheyHold) {
  // The stored value as typeof:hex, so that a NUL and what follows it show.
  const auto stored = [](const std::string& bytes) {
    // The expected form is "text:" followed by the uppercase hex of each byte, matching SQLite's
    // typeof || ':' || hex; for example, "a\0b" becomes "text:610062".
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "text:";
    for (const unsigned char c : bytes) out += {kHex[c >> 4], kHex[c & 0xF]};
    return out;
  };
  struct Case {
    const char* what;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a NUL inside", std::string("a\0b", 3), stored(std::string("a\0b", 3))},
      {"a NUL first and last", std::string("\0mid\0", 5), stored(std::string("\0mid\0", 5))},
      {"a NUL beside quotes", std::string("it's\0'x'", 8), stored(std::string("it's\0'x'", 8))},
      {"a quote", "it's", stored("it's")},
      {"bytes that are no UTF-8", "\xFF\xFE z", stored("\xFF\xFE z")},
      // Equal to the unset column, so never written: it stays NULL, as before.
      {"empty", "", "null:"},
  };
  // Each case goes to its own position i + 1, with a clipping of the same name in bin 1, so the
  // ORDER BY the_position results line up with the cases.
  for (size_t i = 0; i < cases.size(); ++i) {
    const int32_t position = static_cast<int32_t>(i) + 1;
    CSM::StoreClippingSet(position, MakeSet(cases[i].name, 1, {{1, TextClipping(cases[i].name, 1)}}));
  }
  const auto sets = Rows("SELECT typeof(name) || ':' || hex(name) FROM clippingSetTable ORDER BY the_position");
  // The join ties each clipping to its set's position, so clipping names come back in case order
  // too.
  const auto clippings = Rows(
      "SELECT typeof(c.name) || ':' || hex(c.name) FROM clippingTable c JOIN clippingSetTable s "
      "ON c.clippingSetTablePointer = s.ID ORDER BY s.the_position");
  // Even the empty name yields a row, with a null name, so both lists have one entry per case.
  ASSERT_EQ(sets.size(), cases.size());
  ASSERT_EQ(clippings.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(sets[i], cases[i].expected);
    EXPECT_EQ(clippings[i], cases[i].expected);
    // And read back through the row as the same bytes.
    auto row = ClippingSetTableRowTPX::FindForPosition(static_cast<int32_t>(i) + 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Name().Bytes(), cases[i].name);
  }
}

// A flavor given by identifier is stored with that uti, with the numeric code of "RTF " as its
// type, and with flags 1 from IsSystemTranslated(true).
TEST_F(StorageManager, AFlavorTypedByIdentifierGetsTheTableCode) {
  auto flavor = std::make_shared<ClippingFlavor>();
  flavor->SetDataAndUTI(String("{\\rtf1}"), "public.rtf", false);
  flavor->IsSystemTranslated(true);
  auto clipping = std::make_shared<Clipping>(1);
  clipping->AppendFlavor(flavor);
  CSM::StoreClippingSet(1, MakeSet("uti", 1, {{1, clipping}}));
  EXPECT_EQ(Rows("SELECT uti, type, flags FROM clippingFlavorTable"),
            std::vector<std::string>{"public.rtf|" + std::to_string(OSTypeUtilities::OSType(String("RTF "))) + "|1"});
}

// Renaming or storing a clipping requires a set at the position. Position 2 has none, so both
// calls throw NilObjectException.
TEST_F(StorageManager, NamingNeedsAStoredSet) {
  CSM::StoreClippingSet(1, MakeSet("Clips", 0, {}));
  CSM::StoreClippingSetName(1, "Clips (from Kepla 4)");
  EXPECT_EQ(Rows("SELECT name FROM clippingSetTable"), std::vector<std::string>{"Clips (from Kepla 4)"});
  EXPECT_THROW(CSM::StoreClippingSetName(2, "x"), NilObjectException);
  EXPECT_THROW(CSM::StoreClipping(2, 1, TextClipping("x", 1)), NilObjectException);
}

// With no settings row, the getter returns 0 and storing adds no row. Once two rows exist, the
// UPDATE has no WHERE clause, so it sets both of them.
TEST_F(StorageManager, CurrentPositionLivesInTheSettingsRowsIfAny) {
  EXPECT_EQ(CSM::GetCurrentClippingSetPosition(), 0);
  CSM::StoreCurrentClippingSetPosition(3);
  EXPECT_TRUE(Rows("SELECT * FROM clippingsSettingsTable").empty()) << "no row is added";
  DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (1)");
  DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (2)");
  trace.clear();
  CSM::StoreCurrentClippingSetPosition(-3);
  // The UPDATE is the second statement sent after the trace was cleared.
  EXPECT_EQ(Statements().at(1), "UPDATE clippingsSettingsTable SET currentClippingSetPosition = -3");
  EXPECT_EQ(Rows("SELECT * FROM clippingsSettingsTable"), (std::vector<std::string>{"-3", "-3"}));
  EXPECT_EQ(CSM::GetCurrentClippingSetPosition(), -3);
}

// One case for ValidateDB: the set positions to create, the stored current position, and whether
// the call raises or else which UPDATE it sends.
struct ValidateCase {
  const char* name;
  std::vector<int32_t> setPositions;
  int32_t storedCurrent;  // a settings row with this value; 0 = no row
  bool raises;
  const char* update;  // the UPDATE sent, nullptr = none
};

// Rows print as their names, not as raw bytes.
void PrintTo(const ValidateCase& row, std::ostream* os) { *os << row.name; }

class StorageManagerValidate : public StorageManager, public ::testing::WithParamInterface<ValidateCase> {};

// The cases show the rule. A stored position that holds a set is kept with no UPDATE, even when a
// lower set exists. Otherwise, the lowest position from -1 up to 1000 is written: -1 comes before
// 3, and 1000 is found while 1001 and 2000 are not. With no such set, ValidateDB raises.
TEST_P(StorageManagerValidate, FindsAValidCurrentSet) {
  const ValidateCase& c = GetParam();
  // Sets are created with bin count 0; only their positions matter here.
  for (int32_t position : c.setPositions) ClippingSetTableRowTPX::Create(position, "s", 0);
  if (c.storedCurrent != 0) {
    DB::SQLExecute("INSERT INTO clippingsSettingsTable VALUES (" + std::to_string(c.storedCurrent) + ")");
  }
  trace.clear();
  // A try/catch is used instead of EXPECT_THROW so that the exception's message can be checked
  // too.
  if (c.raises) {
    try {
      CSM::ValidateDB();
      FAIL() << "no exception";
    } catch (const Exceptions::KeplaException& e) {
      EXPECT_EQ(e.Message, "Can not locate a valid clipping set");
    }
    return;
  }
  CSM::ValidateDB();
  std::vector<std::string> updates;
  for (const std::string& s : Statements()) {
    if (s.rfind("UPDATE", 0) == 0) updates.push_back(s);
  }
  if (c.update) {
    EXPECT_EQ(updates, std::vector<std::string>{c.update});
  } else {
    EXPECT_TRUE(updates.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageManagerValidate,
    ::testing::Values(
        ValidateCase{"StoredPositionHoldsASet", {2, 5}, 5, false, nullptr},
        ValidateCase{"FirstSetFromMinusOne", {4, 7}, 0, false,
                     "UPDATE clippingsSettingsTable SET currentClippingSetPosition = 4"},
        ValidateCase{"MinusOneComesFirst", {3, -1}, 9, false,
                     "UPDATE clippingsSettingsTable SET currentClippingSetPosition = -1"},
        ValidateCase{"NoSets", {}, 0, true, nullptr},
        ValidateCase{"OnlyAbove1000", {1001, 2000}, 0, true, nullptr},
        ValidateCase{"Position1000IsFound", {1000}, 0, false,
                     "UPDATE clippingsSettingsTable SET currentClippingSetPosition = 1000"}),
    storetest::RowName());

// The store is closed while its transaction is still open, then read by a separate sqlite3 client.
// The data is there, so CloseDatabase committed it. The 3000-byte flavor goes to side file '2'
// with an empty the_data_b64, while the small one stays inline. Each row keeps the base64 of its
// data's MD5.
TEST_F(StorageManager, AnotherSQLiteClientReadsTheImportedSet) {
  const std::string big(3000, 'Z');
  auto clipping = std::make_shared<Clipping>(1);
  clipping->SetName(String("quote's"));
  clipping->AppendFlavor(CodeFlavor("TEXT", String("small text")));
  clipping->AppendFlavor(CodeFlavor("PICT", String(big)));
  DB::BeginTransaction();
  // On an empty store the count is 0, so the set goes to position 1.
  CSM::StoreClippingSet(ClippingSetTableRowTPX::GetTotalSetCount() + 1, MakeSet("Clips", 1, {{1, clipping}}));
  CSM::StoreClippingSetName(1, "Clips (from Kepla 4)");
  DB::CloseDatabase();

  EXPECT_EQ(Sqlite3("SELECT ID, the_position, name, binCount FROM clippingSetTable"),
            std::vector<std::string>{"1|1|Clips (from Kepla 4)|1"});
  EXPECT_EQ(Sqlite3("SELECT name FROM clippingTable"), std::vector<std::string>{"quote's"});
  EXPECT_EQ(Sqlite3("SELECT ID, the_data_b64, quote(the_data_filename), the_data_MD5 FROM clippingFlavorTable "
                    "ORDER BY ID"),
            (std::vector<std::string>{"1|" + EncodeBase64("small text", 76) + "|NULL|" + EncodeBase64(MD5("small text")),
                                      "2||'2'|" + EncodeBase64(MD5(big))}));
  EXPECT_EQ(Sqlite3("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
