// Statements that differ only in values share a prepared statement and must
// behave exactly as their own text would.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteStatementCache.h"

namespace {

// One row: the SQL, the shape expected after literals become ?, and how many literals were taken
// out.
struct ShapeCase {
  const char* name;
  const char* sql;
  const char* shape;  // nullptr: not split, the text is prepared as it is
  size_t literals;
};

const ShapeCase kShapes[] = {
    {"update", "UPDATE clippingTable SET name='it''s' WHERE ID = 42", "UPDATE clippingTable SET name=? WHERE ID = ?", 2},
    {"insert", "INSERT INTO t (ID, d) VALUES (7, '2026-01-02 03:04:05')", "INSERT INTO t (ID, d) VALUES (?, ?)", 2},
    {"negative", "SELECT * FROM t WHERE p = -1", "SELECT * FROM t WHERE p = -?", 1},
    {"result columns keep literals", "SELECT 5, 'a' FROM t WHERE x = 3", "SELECT 5, 'a' FROM t WHERE x = ?", 1},
    {"order by keeps literals", "SELECT * FROM t WHERE a = 1 ORDER BY 2", "SELECT * FROM t WHERE a = ? ORDER BY 2", 1},
    {"identifiers with digits", "SELECT * FROM t2 WHERE c1 = 10", "SELECT * FROM t2 WHERE c1 = ?", 1},
    {"quoted identifier", "SELECT * FROM \"t 1\" WHERE \"a'b\" = 'x'", "SELECT * FROM \"t 1\" WHERE \"a'b\" = ?", 1},
    {"real number stays", "SELECT * FROM t WHERE a = 1.5", "SELECT * FROM t WHERE a = 1.5", 0},
    {"huge integer stays", "SELECT * FROM t WHERE a = 99999999999999999999", "SELECT * FROM t WHERE a = 99999999999999999999", 0},
    {"no literals", "SELECT MAX(ID) As max FROM t", "SELECT MAX(ID) As max FROM t", 0},
    {"schema statement", "CREATE TABLE t (a Integer)", nullptr, 0},
    {"transaction", "BEGIN TRANSACTION", nullptr, 0},
    {"pragma", "PRAGMA user_version = 2", nullptr, 0},
    {"two statements", "DELETE FROM t WHERE a = 1; DELETE FROM t", nullptr, 0},
    {"comment", "SELECT * FROM t WHERE a = 1 -- x", nullptr, 0},
    {"blob literal", "SELECT * FROM t WHERE a = X'00'", nullptr, 0},
    {"parameter", "SELECT * FROM t WHERE a = ?", nullptr, 0},
    {"unterminated quote", "SELECT * FROM t WHERE a = 'x", nullptr, 0},
};

TEST(Shapes, TextWithANulByteIsPreparedAsItIs) {
  std::string shape;
  std::vector<sqlite_detail::Literal> literals;
  // The length 36 keeps the embedded NUL; a plain char* constructor would stop at it.
  EXPECT_FALSE(sqlite_detail::SplitLiterals(std::string("UPDATE t SET name='a\0b' WHERE ID = 1", 36), shape, literals));
}

// Rows print as their names, not as raw bytes.
void PrintTo(const ShapeCase& row, std::ostream* os) { *os << row.name; }

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, SplitsOnlyWhereBindingMeansTheSame) {
  const ShapeCase& c = GetParam();
  std::string shape;
  std::vector<sqlite_detail::Literal> literals;
  // A false return means the text is prepared as it is, and shape and literals are not checked.
  const bool split = sqlite_detail::SplitLiterals(c.sql, shape, literals);
  if (!c.shape) {
    EXPECT_FALSE(split);
    return;
  }
  ASSERT_TRUE(split);
  EXPECT_EQ(shape, c.shape);
  EXPECT_EQ(literals.size(), c.literals);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& row) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so every
                           // other character becomes '_'.
                           for (const char* p = row.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(StatementCache, SharedStatementsGiveTheResultsOfTheirOwnTexts) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart; removing the file first drops rows left by an
  // aborted run.
  const fs::path file = fs::temp_directory_path() / ("kepla-cache-" + std::to_string(getpid()) + ".db");
  fs::remove(file);
  auto db = std::make_shared<SQLiteDatabase>();
  db->DatabaseFile = FolderItem::FromPath(file);
  ASSERT_TRUE(db->CreateDatabaseFile());
  db->SQLExecute("CREATE TABLE t (ID Integer, n Integer, name Text)");
  for (int i = 1; i <= 3; ++i) {
    // n is written as quoted text, so the affinity check below shows the bound literal still got
    // the column's Integer affinity.
    db->SQLExecute("INSERT INTO t (ID, n, name) VALUES (" + std::to_string(i) + ", '" + std::to_string(i * 10) +
                   "', 'it''s " + std::to_string(i) + "')");
    // Each insert differs only in its literals, so all three share one prepared statement.
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
  }
  // Affinity: the quoted number went into an Integer column as a number.
  auto typed = db->SQLSelect("SELECT typeof(n) AS k FROM t WHERE ID = 2");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->Field("k")->StringValue(), String("integer"));
  for (int i = 1; i <= 3; ++i) {
    // The three selects share one shape, yet each must return only the row its own ID names.
    auto rs = db->SQLSelect("SELECT * FROM t WHERE ID = " + std::to_string(i));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field("name")->StringValue(), String("it's " + std::to_string(i)));
  }
  db->SQLExecute("UPDATE t SET name='x' WHERE ID = 2");
  // The literal 'x' is bound where the earlier selects bound numbers, and must still match by
  // text.
  EXPECT_EQ(db->SQLSelect("SELECT * FROM t WHERE name = 'x'")->RecordCount(), 1);
  // An error of a shared statement reads as the text's own error.
  db->SQLExecute("INSERT INTO missing (a) VALUES (1)");
  EXPECT_TRUE(db->Error());
  EXPECT_NE(db->ErrorMessage().find("no such table: missing"), std::string::npos);
  // A failed select gives an empty result rather than a record set.
  EXPECT_FALSE(db->SQLSelect("SELECT * FROM missing WHERE a = 1"));
  db->Close();
  fs::remove(file);
}

}  // namespace
