// Positions in a version-4 file that are shared, missing or outside the bins, record IDs
// that are repeated, missing or above 2^31, and rows that no set owns: every set, clipping
// and flavor of a set arrives exactly once, or the import fails with nothing stored and no
// offer to trash the old database.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/FaultSupport.h"
#include "support/Query.h"
#include "support/V4Fixture.h"

namespace {

using namespace faults;
using testsupport::SQLRow;
using v4fixture::Code;
using v4fixture::V4File;

const char kTrashOffer[] = "to the Trash now?";

// Two sets, both with a clipping in bin 1; every flavor has a code of its own. With plain
// record IDs each table's RecID is an ordinary column, not its key, so it can repeat or be
// missing.
void WriteOldFile(const fs::path& file, const std::string& edit, bool plainRecordIDs) {
  V4File old(file, 1, !plainRecordIDs);
  if (plainRecordIDs) {
    for (const v4schema::Table& table : v4schema::kTables) {
      std::string create(table.create);
      const std::string key = "RecID INTEGER PRIMARY KEY";
      create.replace(create.find(key), key.size(), "RecID INTEGER");
      old.Exec(create);
    }
  }
  old.AddSet(1, 1, "Work", 3);
  old.AddSet(2, 2, "Tom's Snippets", 2);
  old.AddClipping(11, 1, 1, "w1", 1);
  old.AddClipping(12, 1, 2, "w2", 1);
  old.AddClipping(21, 2, 1, "t1", 1);
  old.AddFlavor(111, 11, 1, Code("utf8"), "a");
  old.AddFlavor(112, 11, 2, Code("TEXT"), "b");
  old.AddFlavor(121, 12, 1, Code("RTF "), "c");
  old.AddFlavor(211, 21, 1, Code("HTML"), "d");
  old.AddFlavor(212, 21, 2, Code("PNGf"), "e");
  if (!edit.empty()) old.Exec(edit);
}

// The highest position of a stored set; 0 when there is none or the store cannot be read.
int64_t LastSetPosition(const ScratchHome& home) {
  try {
    const std::vector<SQLRow> rows = testsupport::Rows(home.Store(), "SELECT max(the_position) FROM clippingSetTable");
    return rows.empty() ? 0 : rows[0][0].integer;
  } catch (const SQLiteError&) {
    return 0;
  }
}

// The sets stored after position `after`, one line per clipping: set name, bin, clipping
// name and the codes of its flavors in stored order.
std::vector<std::string> NewSets(const ScratchHome& home, int64_t after) {
  std::vector<std::string> lines;
  const char* sql =
      "SELECT s.name, c.the_position, c.name, (SELECT group_concat(type, ' ') FROM (SELECT type FROM "
      "clippingFlavorTable WHERE clippingTablePointer=c.ID ORDER BY ID)) FROM clippingSetTable s LEFT JOIN "
      "clippingTable c ON c.clippingSetTablePointer=s.ID WHERE s.the_position>? ORDER BY s.the_position, "
      "c.the_position";
  std::vector<SQLRow> rows;
  try {
    rows = testsupport::Rows(home.Store(), sql, {SQLValue::Integer(after)});
  } catch (const SQLiteError& error) {
    ADD_FAILURE() << error.what();
  }
  for (const SQLRow& row : rows) {
    std::string line;
    for (int column = 0; column < 3; ++column) line += row[column].AsText() + "|";
    const std::string numbers = row[3].AsText();
    for (size_t start = 0; start < numbers.size();) {
      size_t end = numbers.find(' ', start);
      if (end == std::string::npos) end = numbers.size();
      const auto code = static_cast<uint32_t>(std::stoll(numbers.substr(start, end - start)));
      if (start > 0) line += ' ';
      for (int shift = 24; shift >= 0; shift -= 8) line += static_cast<char>((code >> shift) & 0xFF);
      start = end + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

const std::string kWork = "Work (from Kepla 4)";
const std::string kTom = "Tom's Snippets (from Kepla 4)";

struct Case {
  const char* name;
  std::string edit;                 // SQL run on the old file
  std::vector<std::string> stored;  // the new sets as NewSets gives them; empty: the import fails
  std::string cause = "";           // for a failure: part of the crash log's explanation
  bool plainRecordIDs = false;      // RecID is no table's key
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kEverything = {
    kWork + "|1|w1|utf8 TEXT", kWork + "|2|w2|RTF ", kTom + "|1|t1|HTML PNGf"};

const Case kCases[] = {
    {"Ordinary", "", kEverything},
    // A set's position only orders the sets: each is read by its record, in record order.
    {"TwoSetsAtOnePosition", "UPDATE clippingSetTable SET \"position\"=1 WHERE RecID=2", kEverything},
    {"SetWithoutPosition", "UPDATE clippingSetTable SET \"position\"=NULL WHERE RecID=2", kEverything},
    {"SetsInRecordOrderNotPositionOrder", "UPDATE clippingSetTable SET \"position\"=9 WHERE RecID=1", kEverything},
    // A clipping needs a bin of its own.
    {"TwoClippingsInOneBin", "UPDATE clippingTable SET \"position\"=1 WHERE RecID=12", {}, "shares bin 1"},
    {"ClippingAtPositionZero", "UPDATE clippingTable SET \"position\"=0 WHERE RecID=12", {}, "outside the bins"},
    {"ClippingBelowTheBins", "UPDATE clippingTable SET \"position\"=-2 WHERE RecID=12", {}, "outside the bins"},
    {"ClippingWithoutPosition", "UPDATE clippingTable SET \"position\"=NULL WHERE RecID=12", {}, "has no position"},
    {"ClippingAboveTheBinCount",
     "UPDATE clippingTable SET \"position\"=9 WHERE RecID=12",
     {kWork + "|1|w1|utf8 TEXT", kWork + "|9|w2|RTF ", kTom + "|1|t1|HTML PNGf"}},
    // Flavors have no bins: all of them come, in position order and then record order.
    {"TwoFlavorsAtOnePosition", "UPDATE clippingFlavorTable SET \"position\"=2 WHERE RecID=111", kEverything},
    {"FlavorWithoutPosition", "UPDATE clippingFlavorTable SET \"position\"=NULL WHERE RecID=212",
     {kWork + "|1|w1|utf8 TEXT", kWork + "|2|w2|RTF ", kTom + "|1|t1|PNGf HTML"}},
    // Rows that no set owns were never part of a set; the sets come whole without them.
    {"ClippingsOfNoSet",
     "UPDATE clippingTable SET clippingSetPointer=99, \"position\"=0 WHERE RecID=12; "
     "INSERT INTO clippingTable SELECT 13, 99, 0, creationDateTime, modificationDateTime, name, previewStyle, type, "
     "fileAlias FROM clippingTable WHERE RecID=12",
     {kWork + "|1|w1|utf8 TEXT", kTom + "|1|t1|HTML PNGf"}},
    {"FlavorOfNoClipping", "UPDATE clippingFlavorTable SET clippingPointer=999 WHERE RecID=111",
     {kWork + "|1|w1|TEXT", kWork + "|2|w2|RTF ", kTom + "|1|t1|HTML PNGf"}},
    // Records are found by their IDs, and point at their owners by them: each record needs
    // an ID of its own.
    {"PlainRecordIDs", "", kEverything, "", true},
    {"TwoSetsWithOneRecordID", "UPDATE clippingSetTable SET RecID=1 WHERE RecID=2", {},
     "the set records at position 1 and at position 2 share the record ID 1", true},
    {"TwoClippingsWithOneRecordID", "UPDATE clippingTable SET RecID=11 WHERE RecID=12", {},
     "the clipping records of set record 1 at position 1 and of set record 1 at position 2 share the record ID 11",
     true},
    {"TwoFlavorsWithOneRecordID", "UPDATE clippingFlavorTable SET RecID=111 WHERE RecID=112", {},
     "the flavor records of clipping record 11 at position 1 and of clipping record 11 at position 2 share the "
     "record ID 111",
     true},
    // Also when one of them belongs to no set: which of the two a look-up by the ID finds
    // is not for the file to say.
    {"ClippingOfNoSetWithARecordIDInUse",
     "UPDATE clippingTable SET clippingSetPointer=99, \"position\"=NULL, RecID=12 WHERE RecID=11", {},
     "the clipping records of set record 99 without a position and of set record 1 at position 2 share the record "
     "ID 12",
     true},
    // A missing ID would be read as 0, the ID of another record or of none.
    {"SetWithoutRecordID",
     "UPDATE clippingSetTable SET RecID=0 WHERE RecID=1; UPDATE clippingTable SET clippingSetPointer=0 WHERE "
     "clippingSetPointer=1; UPDATE clippingSetTable SET RecID=NULL WHERE RecID=2",
     {}, "the set record at position 2 has no record ID", true},
    {"ClippingWithoutRecordID", "UPDATE clippingTable SET RecID=NULL WHERE RecID=12", {},
     "the clipping record of set record 1 at position 2 has no record ID", true},
    {"FlavorWithoutRecordID", "UPDATE clippingFlavorTable SET RecID=NULL WHERE RecID=112", {},
     "the flavor record of clipping record 11 at position 2 has no record ID", true},
    // IDs are unsigned 32-bit numbers: the top half names its records as the bottom half does.
    {"SetRecordIDAbove2To31",
     "UPDATE clippingSetTable SET RecID=2147483648 WHERE RecID=2; "
     "UPDATE clippingTable SET clippingSetPointer=2147483648 WHERE clippingSetPointer=2",
     kEverything},
    {"RecordIDsAtTheTop",
     "UPDATE clippingTable SET RecID=4294967295 WHERE RecID=12; "
     "UPDATE clippingFlavorTable SET clippingPointer=4294967295 WHERE clippingPointer=12; "
     "UPDATE clippingFlavorTable SET RecID=4294967294 WHERE RecID=211",
     kEverything},
};

class Version4Positions : public ::testing::TestWithParam<Case> {};

TEST_P(Version4Positions, EachRowOnceOrTheImportFails) {
  const Case& c = GetParam();
  ScratchHome home(std::string("positions-") + c.name);
  ASSERT_NO_FATAL_FAILURE(FillStore(home, {"--sets", "2", "--clippings", "2", "--seed", "5"}));
  fs::create_directories(home.OldFolder());
  const fs::path oldFile = home.OldFolder() / "Clippings Database";
  ASSERT_NO_THROW(WriteOldFile(oldFile, c.edit, c.plainRecordIDs));
  const std::string oldBytes = ReadFile(oldFile);
  const Snapshot before = DumpStore(home);
  const int64_t lastBefore = LastSetPosition(home);
  ASSERT_GT(lastBefore, 0);
  const std::set<fs::path> logsBefore = CrashLogs(home);

  const Result run = RunToEnd(home, MigratorLaunch());
  ASSERT_TRUE(EndedCleanly(run));
  EXPECT_TRUE(SameBytes(oldBytes, oldFile));

  if (c.stored.empty()) {
    EXPECT_TRUE(Has(run.out, kFailure)) << run.out;
    EXPECT_FALSE(Has(run.out, kSuccess)) << run.out;
    EXPECT_FALSE(Has(run.out, kTrashOffer)) << run.out;
    EXPECT_TRUE(SameStore(before, DumpStore(home)));
    const std::string cause = NewCrashCause(home, logsBefore);
    EXPECT_TRUE(Has(cause, "is damaged")) << cause;
    EXPECT_TRUE(Has(cause, c.cause)) << cause;
    return;
  }
  ASSERT_TRUE(Has(run.out, kSuccess)) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, kTrashOffer)) << run.out;
  EXPECT_EQ(NewSets(home, lastBefore), c.stored);
  EXPECT_EQ(testsupport::ListedNames(run.out), (std::vector<std::string>{kWork, kTom}));
  EXPECT_TRUE(NewCrashCause(home, logsBefore).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, Version4Positions, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
