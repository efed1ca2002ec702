// Table definitions: the catalogue parse and the statements each kind of change gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sql/SQLiteDatabase.h"
#include "store/StoreTestSupport.h"
#include "store/TableDef.h"
#include "support/Guards.h"
#include "support/ScratchDir.h"

using ClippingDBManagerTPX::ColumnDef;
using ClippingDBManagerTPX::TableDef;
using ClippingDBManagerTPX::TableDefPtr;
namespace fs = std::filesystem;

namespace {

using Statements = std::vector<std::string>;

// Each test gets its own SQLite file t.db in a fresh scratch folder, created in SetUp and closed
// in TearDown, so catalogue state never carries over between tests.
class TableDefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch_.Path();
    db = std::make_shared<SQLiteDatabase>();
    db->DatabaseFile = FolderItem::FromPath(dir / "t.db");
    ASSERT_TRUE(db->CreateDatabaseFile());
  }
  void TearDown() override {
    db->Close();
  }
  // Runs the statements in order and returns from this helper at the first one the database
  // rejects, reporting that statement with SQLite's message.
  void Run(const Statements& statements) {
    for (const std::string& s : statements) {
      db->SQLExecute(s);
      ASSERT_FALSE(db->Error()) << s << ": " << db->ErrorMessage();
    }
  }
  std::string One(const std::string& query) {
    RecordSetPtr rs = db->SQLSelect(query);
    if (!rs || rs->IsEOF()) return "<none>";
    return rs->IdxField(1)->StringValue().Bytes();
  }

  testsupport::ScratchDir scratch_{"tabledef"};
  fs::path dir;
  SQLiteDatabasePtr db;
};

// The stored table of most cases: t (a Integer, b Text, c Blob) with an index on a.
const Statements kStored = {"CREATE TABLE t (a Integer, b Text, c Blob)", "CREATE INDEX idx_t_a ON t (a)",
                            "INSERT INTO t VALUES (1, 'one', 'x')"};

// edit changes a TableDef loaded from kStored, and expected is the exact statement list Save must
// return.
struct EditCase {
  const char* name;
  void (*edit)(TableDef& def);
  Statements expected;
};

// Rows print as their names, not as raw bytes.
void PrintTo(const EditCase& row, std::ostream* os) { *os << row.name; }

class TableDefEdits : public TableDefTest, public ::testing::WithParamInterface<EditCase> {};

// Save is called twice to show that producing statements does not change what the definition
// treats as stored. In this test the statements are compared but never run.
TEST_P(TableDefEdits, GivesTheStatementsInOrder) {
  Run(kStored);
  TableDefPtr def = TableDef::Load("t", db);
  ASSERT_NE(def, nullptr);
  GetParam().edit(*def);
  EXPECT_EQ(def->Save(), GetParam().expected);
  EXPECT_EQ(def->Save(), GetParam().expected) << "a second Save gives the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableDefEdits,
    ::testing::Values(
        EditCase{"SameColumnsSameTypes",
                 [](TableDef& d) {
                   // Re-adding each stored column with its stored type matches the catalogue, and
                   // a already has idx_t_a, so nothing is emitted.
                   d.AddColumn("a", "Integer", true);
                   d.AddColumn("b", "Text", false);
                   d.AddColumn("c", "Blob", false);
                 },
                 {}},
        EditCase{"AddedColumnsAndIndex",
                 [](TableDef& d) {
                   // e and d are new, so they give two ADD COLUMN statements in call order,
                   // followed by the index that e's true flag asked for; a is already indexed and
                   // adds nothing.
                   d.AddColumn("a", "Integer", true);
                   d.AddColumn("e", "Text", true);
                   d.AddColumn("d", "SmallInt", false);
                 },
                 {"ALTER TABLE t ADD COLUMN e Text", "ALTER TABLE t ADD COLUMN d SmallInt",
                  "CREATE INDEX idx_t_e ON t (e)"}},
        EditCase{"ChangedTypeRebuildsKeepingUnmentionedColumns",
                 [](TableDef& d) {
                   // Giving b the type Blob forces a rebuild. z is new, so it is appended to the
                   // create list but left out of the copy, and c, never mentioned, keeps its
                   // place.
                   d.AddColumn("b", "Blob", false);
                   d.AddColumn("z", "Integer", false);
                 },
                 {"ALTER TABLE t RENAME TO t_original", "CREATE TABLE t (a Integer, b Blob, c Blob, z Integer)",
                  "INSERT INTO t (a,b,c) SELECT a,b,c FROM t_original", "DROP TABLE t_original",
                  "CREATE INDEX idx_t_a ON t (a)"}},
        EditCase{"NewTableNameCopiesWithoutRename",
                 [](TableDef& d) { d.TableName("u"); },
                 {"CREATE TABLE u (a Integer, b Text, c Blob)", "INSERT INTO u (a,b,c) SELECT a,b,c FROM t",
                  "DROP TABLE t", "CREATE INDEX idx_u_a ON u (a)"}},
        EditCase{"TypeChangeOfAColumnNotYetStored",
                 [](TableDef& d) {
                   // n is added twice with different types before any Save. The second call counts
                   // as a type change even though n was never stored, so the rebuild path is taken
                   // while the copy still lists only a, b and c.
                   d.AddColumn("n", "Text", false);
                   d.AddColumn("n", "Integer", false);
                 },
                 {"ALTER TABLE t RENAME TO t_original", "CREATE TABLE t (a Integer, b Text, c Blob, n Integer)",
                  "INSERT INTO t (a,b,c) SELECT a,b,c FROM t_original", "DROP TABLE t_original",
                  "CREATE INDEX idx_t_a ON t (a)"}},
        EditCase{"AddIndexTwiceAddsOnce",
                 [](TableDef& d) {
                   // The repeated AddIndex on b adds no second CREATE INDEX.
                   d.AddColumn("d", "Text", false);
                   d.AddIndex("b");
                   d.AddIndex("b");
                 },
                 {"ALTER TABLE t ADD COLUMN d Text", "CREATE INDEX idx_t_b ON t (b)"}},
        EditCase{"RenameToTheSameNameChangesNothing", [](TableDef& d) { d.RenameColumn("a", "a"); }, {}},
        EditCase{"RenamedIndexedColumnCarriesDataAndIndex",
                 [](TableDef& d) { d.RenameColumn("a", "k"); },
                 {"ALTER TABLE t RENAME TO t_original", "CREATE TABLE t (k Integer, b Text, c Blob)",
                  "INSERT INTO t (k,b,c) SELECT a,b,c FROM t_original", "DROP TABLE t_original",
                  "CREATE INDEX idx_t_k ON t (k)"}},
        // The index entry stays, so its statement comes back and is rejected.
        EditCase{"DroppedIndexedColumnKeepsItsIndexEntry",
                 [](TableDef& d) { d.DropColumn("a"); },
                 {"ALTER TABLE t RENAME TO t_original", "CREATE TABLE t (b Text, c Blob)",
                  "INSERT INTO t (b,c) SELECT b,c FROM t_original", "DROP TABLE t_original",
                  "CREATE INDEX idx_t_a ON t (a)"}},
        EditCase{"DroppedIndexRebuilds",
                 [](TableDef& d) {
                   // Removing the stored index entry sends Save down the rebuild path, which
                   // recreates only the remaining indexes, here none; d joins the end of the
                   // create list.
                   d.DropIndex("a");
                   d.AddColumn("d", "Text", false);
                 },
                 {"ALTER TABLE t RENAME TO t_original", "CREATE TABLE t (a Integer, b Text, c Blob, d Text)",
                  "INSERT INTO t (a,b,c) SELECT a,b,c FROM t_original", "DROP TABLE t_original"}},
        // Each column comes back as a copy of its stored one: no new order or type is carried out.
        EditCase{"ClearedAndReAddedColumnsGiveNothing",
                 [](TableDef& d) {
                   // c is asked for as Text and a as Blob, and the order differs, yet the expected
                   // list is empty.
                   d.ClearColumns();
                   d.AddColumn("c", "Text", false);
                   d.AddColumn("a", "Blob", true);
                   d.AddColumn("b", "Text", false);
                 },
                 {}},
        // Nothing to copy: the old table keeps its rows under the set-aside name.
        EditCase{"NothingToCopyKeepsTheOldTable",
                 [](TableDef& d) {
                   // x is the only column and shares no name with a stored one, so the copy list
                   // is empty and Save stops after the rename and the create; the index on a is
                   // not made again.
                   d.ClearColumns();
                   d.AddColumn("x", "Text", false);
                 },
                 {"ALTER TABLE t RENAME TO t_original", "CREATE TABLE t (x Text)"}}),
    storetest::RowName());

// A definition that was never loaded has no stored table, so Save gives a plain CREATE with the
// columns in order. The ID index from AddColumn's true flag comes before the later AddIndex, and
// each index is named idx_<table>_<column>.
TEST_F(TableDefTest, NewTableGivesCreateThenIndexesInTheOrderAdded) {
  TableDef def;
  def.TableName("fresh");
  def.AddColumn("ID", "Integer", true);
  def.AddColumn("v", "Text", false);
  def.AddIndex("v");
  EXPECT_EQ(def.Save(), (Statements{"CREATE TABLE fresh (ID Integer, v Text)",
                                    "CREATE INDEX idx_fresh_ID ON fresh (ID)", "CREATE INDEX idx_fresh_v ON fresh (v)"}));
  EXPECT_TRUE(def.HasColumn("v"));
  EXPECT_FALSE(def.HasColumn("w"));
}

// Without a table name, Save returns an empty list even when columns are defined.
TEST_F(TableDefTest, EmptyTableNameGivesNothing) {
  TableDef def;
  def.AddColumn("ID", "Integer", true);
  EXPECT_TRUE(def.Save().empty());
}

// A null database throws NilObjectException, and a database without the table gives null rather
// than an empty definition.
TEST_F(TableDefTest, LoadNeedsADatabaseAndFindsOnlyStoredTables) {
  EXPECT_THROW(TableDef::Load("t", nullptr), NilObjectException);
  EXPECT_EQ(TableDef::Load("t", db), nullptr);
}

// The stored list has no blanks after its commas and extra blanks before Blob. a and b still
// match, but c's stored type keeps its leading blanks, so re-adding c as Blob is a type change;
// entry 1, the CREATE after the rename, uses single blanks.
TEST_F(TableDefTest, ColumnListsWithOrWithoutBlanksParseAlike) {
  Run({"CREATE TABLE t (a Integer,b Text,c   Blob)"});
  TableDefPtr def = TableDef::Load("t", db);
  ASSERT_NE(def, nullptr);
  def->AddColumn("a", "Integer", false);
  def->AddColumn("b", "Text", false);
  EXPECT_TRUE(def->Save().empty());
  // Only the first blank separates: the declared type keeps the others.
  def->AddColumn("c", "Blob", false);
  EXPECT_EQ(def->Save().at(1), "CREATE TABLE t (a Integer, b Text, c Blob)");
}

// A lone name gives an empty type, and the blank inside NUMERIC(10 2) stays in the type. A column
// parsed from a definition reports its name as OriginalName, while one built from a name and a
// type reports an empty one.
TEST(ColumnDefTest, DefinitionSplitsAtTheFirstBlank) {
  const struct {
    const char* definition;
    const char* name;
    const char* type;
  } cases[] = {{"ID Integer", "ID", "Integer"},
               {"name", "name", ""},
               {"v  Text", "v", " Text"},
               {"p NUMERIC(10 2)", "p", "NUMERIC(10 2)"}};
  for (const auto& c : cases) {
    ColumnDef column{std::string(c.definition)};
    EXPECT_EQ(column.Name, c.name) << c.definition;
    EXPECT_EQ(column.DataType, c.type) << c.definition;
    EXPECT_EQ(column.OriginalName(), c.name) << c.definition;
  }
  ColumnDef wanted("w", "Text");
  EXPECT_EQ(wanted.OriginalName(), "");
}

// Unlike the edit cases, these rebuild statements are executed. The row keeps a, b and c, z reads
// NULL, the set-aside table is gone, and the index is recreated on the new t.
TEST_F(TableDefTest, RebuildRunsAndKeepsEveryRow) {
  Run(kStored);
  TableDefPtr def = TableDef::Load("t", db);
  def->AddColumn("b", "Blob", false);
  def->AddColumn("z", "Integer", false);
  Run(def->Save());
  EXPECT_EQ(One("SELECT a || '|' || b || '|' || c || '|' || quote(z) FROM t"), "1|one|x|NULL");
  EXPECT_EQ(One("SELECT count(*) FROM sqlite_master WHERE name = 't_original'"), "0");
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'idx_t_a'"), "CREATE INDEX idx_t_a ON t (a)");
}

// SQLite table names ignore case, so T_Original already takes the name t_original and Save chooses
// t_original2. The leftover table and its row are neither merged nor dropped.
TEST_F(TableDefTest, ALeftoverSetAsideTableIsNeitherMergedNorDropped) {
  Run(kStored);
  Run({"CREATE TABLE T_Original (old Text)", "INSERT INTO T_Original VALUES ('leftover')"});
  TableDefPtr def = TableDef::Load("t", db);
  def->AddColumn("b", "Blob", false);
  const Statements statements = def->Save();
  EXPECT_EQ(statements, (Statements{"ALTER TABLE t RENAME TO t_original2", "CREATE TABLE t (a Integer, b Blob, c Blob)",
                                    "INSERT INTO t (a,b,c) SELECT a,b,c FROM t_original2", "DROP TABLE t_original2",
                                    "CREATE INDEX idx_t_a ON t (a)"}));
  Run(statements);
  EXPECT_EQ(One("SELECT old FROM T_Original"), "leftover");
  EXPECT_EQ(One("SELECT b FROM t"), "one");
}

// Load sends exactly one catalogue SELECT and Save queries nothing more, so the trace, recorded
// only inside this block, holds that single query.
TEST_F(TableDefTest, AMatchingTableCostsOneCatalogueQuery) {
  Run(kStored);
  std::vector<std::string> trace;
  Statements statements;
  {
    testsupport::ScopedSQLTrace tracing(&trace);
    TableDefPtr def = TableDef::Load("t", db);
    def->AddColumn("a", "Integer", true);
    def->AddColumn("d", "Text", false);
    statements = def->Save();
  }
  EXPECT_EQ(statements, Statements{"ALTER TABLE t ADD COLUMN d Text"});
  EXPECT_EQ(trace, Statements{"SELECT type,sql FROM sqlite_master WHERE tbl_name='t'"});
}

// Dropping every stored column and the index leaves nothing to copy. Once Save's statements have
// run, the old row is still in t_original and the new t is empty.
TEST_F(TableDefTest, NothingToCopyLeavesTheOldRowsInPlace) {
  Run(kStored);
  TableDefPtr def = TableDef::Load("t", db);
  def->DropColumn("a");
  def->DropColumn("b");
  def->DropColumn("c");
  def->DropIndex("a");
  def->AddColumn("x", "Text", false);
  Run(def->Save());
  EXPECT_EQ(One("SELECT b FROM t_original"), "one");
  EXPECT_EQ(One("SELECT count(*) FROM t"), "0");
}

}  // namespace
