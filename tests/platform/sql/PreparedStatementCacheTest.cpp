// Statements with values share a prepared shape, their values bound, and
// must behave as their own text would where that text runs: the same trace,
// the same stored bytes and storage classes, the same errors. Bound, a value
// also carries bytes no text can (a NUL).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/sql/SQLiteRunner.h"
#include "platform/sql/PreparedStatementCache.h"
#include "support/Guards.h"
#include "support/Query.h"
#include "support/ScratchDir.h"

namespace {

TEST(StatementWithValues, TraceTextWritesEachValueAsItsLiteral) {
  const StatementWithValues update{"UPDATE t SET a=?, b= ? WHERE ID = ? AND p = ?",
                         {SQLValue::Text("it's ''x"), SQLValue::Null(), SQLValue::Integer(42), SQLValue::Integer(-1)}};
  EXPECT_EQ(TraceText(update), "UPDATE t SET a='it''s ''''x', b= NULL WHERE ID = 42 AND p = -1");
  EXPECT_EQ(TraceText(StatementWithValues{"SELECT MAX(ID) As max FROM t", {}}), "SELECT MAX(ID) As max FROM t");
  EXPECT_EQ(TraceText(StatementWithValues{"SELECT ?", {SQLValue::Text("")}}), "SELECT ''");
  EXPECT_EQ(TraceText(StatementWithValues{"SELECT ?", {SQLValue::Blob(std::string("\0'\xFF", 3))}}),
            "SELECT X'0027FF'");
}

class StatementCache : public ::testing::Test {
 protected:
  void SetUp() override {
    file = scratch_ / "cache.db";
    db->DatabaseFile = FolderItem::FromPath(file);
    ASSERT_TRUE(db->CreateDatabaseFile());
    tracing.emplace(&trace);
  }
  void TearDown() override {
    tracing.reset();
    db->Close();
  }
  // Every stored value with its storage class, in a form that shows bytes.
  std::vector<std::string> Dump(const std::string& table) {
    std::vector<std::string> out;
    auto rs = db->SQLSelect("SELECT typeof(a) || ':' || quote(a) || '|' || typeof(b) || ':' || quote(b) AS v FROM " +
                            table + " ORDER BY ID");
    EXPECT_TRUE(rs);
    for (; rs && !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->Field("v")->StringValue().Bytes());
    return out;
  }

  testsupport::ScratchDir scratch_{"cache"};
  std::filesystem::path file;
  SQLiteDatabasePtr db = std::make_shared<SQLiteDatabase>();
  std::vector<std::string> trace;
  std::optional<testsupport::ScopedSQLTrace> tracing;
};

TEST_F(StatementCache, BoundValuesStoreWhatTheirTextStores) {
  // The column types the store declares, with their affinities.
  for (const char* table : {"bound", "text"}) {
    db->SQLExecute(std::string("CREATE TABLE ") + table + " (ID Integer, a Integer, b Text)");
  }
  const std::vector<std::pair<SQLValue, SQLValue>> values = {
      {SQLValue::Text("5"), SQLValue::Text("5")},         {SQLValue::Text("-7"), SQLValue::Text("007")},
      {SQLValue::Text("1.5"), SQLValue::Text("x'y")},     {SQLValue::Text("2024-03-05 10:00:00"), SQLValue::Text("")},
      {SQLValue::Integer(3), SQLValue::Integer(4)},       {SQLValue::Integer(-2147483648LL), SQLValue::Null()},
      {SQLValue::Text("  9"), SQLValue::Text("\xC3\xA9")}, {SQLValue::Text("99999999999999999999"), SQLValue::Null()},
  };
  int id = 0;
  for (const auto& [a, b] : values) {
    ++id;
    db->SQLExecute(StatementWithValues{"INSERT INTO bound (ID) VALUES (?)", {SQLValue::Integer(id)}});
    db->SQLExecute(StatementWithValues{"UPDATE bound SET a=? WHERE ID = ?", {a, SQLValue::Integer(id)}});
    db->SQLExecute(StatementWithValues{"UPDATE bound SET b=? WHERE ID = ?", {b, SQLValue::Integer(id)}});
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
  }
  // The same statements as the trace shows them, run as text.
  std::vector<std::string> texts;
  // Running a text traces it too: walk a copy, not the growing trace.
  const std::vector<std::string> traced = trace;
  for (const std::string& text : traced) {
    if (text.find(" bound ") == std::string::npos || text.rfind("CREATE", 0) == 0) continue;
    texts.push_back(text);
    std::string copy = text;
    copy.replace(copy.find(" bound "), 7, " text ");
    db->SQLExecute(copy);
    ASSERT_FALSE(db->Error()) << copy << ": " << db->ErrorMessage();
  }
  EXPECT_EQ(texts[1], "UPDATE bound SET a='5' WHERE ID = 1");
  EXPECT_EQ(Dump("bound"), Dump("text"));
  EXPECT_EQ(Dump("bound").size(), values.size());
}

TEST_F(StatementCache, QueriesAndErrorsReadAsTheirTexts) {
  db->SQLExecute("CREATE TABLE t (ID Integer, name Text)");
  for (int i = 1; i <= 3; ++i) {
    db->SQLExecute(StatementWithValues{"INSERT INTO t (ID, name) VALUES (?, ?)",
                             {SQLValue::Integer(i), SQLValue::Text("it's " + std::to_string(i))}});
  }
  for (int i = 1; i <= 3; ++i) {
    auto rs = db->SQLSelect(StatementWithValues{"SELECT * FROM t WHERE ID = ?", {SQLValue::Integer(i)}});
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field("name")->StringValue(), String("it's " + std::to_string(i)));
  }
  // A literal result column stays what the text says.
  auto literal = db->SQLSelect("SELECT 5, (SELECT 1 FROM t WHERE ID = 2) AS n FROM t WHERE ID = 1");
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal->IdxField(1)->Name(), "5");

  // A shape that does not prepare fails as its text does.
  db->SQLExecute(StatementWithValues{"INSERT INTO missing (a) VALUES (?)", {SQLValue::Integer(1)}});
  EXPECT_TRUE(db->Error());
  EXPECT_EQ(db->ErrorMessage(), "no such table: missing");
  EXPECT_FALSE(db->SQLSelect(StatementWithValues{"SELECT * FROM missing WHERE a = ?", {SQLValue::Integer(1)}}));
  EXPECT_EQ(trace.back(), "SELECT * FROM missing WHERE a = 1");

  // A value without a placeholder is an error, not a value dropped.
  db->SQLExecute(StatementWithValues{"UPDATE t SET name=? WHERE ID = 3", {SQLValue::Text("x"), SQLValue::Integer(3)}});
  EXPECT_TRUE(db->Error());
  EXPECT_EQ(db->ErrorMessage(), "column index out of range");
  EXPECT_EQ(db->SQLSelect("SELECT name FROM t WHERE ID = 3")->Field("name")->StringValue(), String("it's 3"));
}

TEST_F(StatementCache, TextValuesReachSQLiteWithEveryByte) {
  db->SQLExecute("CREATE TABLE t (ID Integer, name Text)");
  const std::vector<std::string> names = {std::string("a\0b", 3), std::string("\0", 1), std::string("'\0'--", 5),
                                          std::string("\xFF\0", 2), ""};
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    const auto id = SQLValue::Integer(static_cast<int64_t>(i));
    db->SQLExecute(StatementWithValues{"INSERT INTO t (ID, name) VALUES (?, ?)", {id, SQLValue::Text(names[i])}});
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    // Found by the same bytes, and read back as them.
    auto rs = db->SQLSelect(StatementWithValues{"SELECT ID, typeof(name) AS kind, name FROM t WHERE name = ?",
                                      {SQLValue::Text(names[i])}});
    ASSERT_TRUE(rs) << db->ErrorMessage();
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field("ID")->Int64Value(), static_cast<int64_t>(i));
    EXPECT_EQ(rs->Field("kind")->StringValue().Bytes(), "text");
    EXPECT_EQ(rs->Field("name")->StringValue().Bytes(), names[i]);
  }
  // The trace still shows each statement as its text.
  EXPECT_EQ(trace[1], "INSERT INTO t (ID, name) VALUES (0, 'a" + std::string(1, '\0') + "b')");
}

// A pinned shape stays prepared through the cache emptying itself, traces
// as its text, and goes with the connection: one opened later prepares it anew.
TEST_F(StatementCache, PinnedShapeOutlivesTheCacheAndNotTheConnection) {
  static const PinnedShape update("UPDATE t SET name=? WHERE ID = ?");
  db->SQLExecute("CREATE TABLE t (ID Integer, name Text)");
  db->SQLExecute("INSERT INTO t (ID, name) VALUES (1, 'a')");

  sqlitecore::ConnectionHandle raw;
  ASSERT_EQ(sqlitecore::Open(file.string(), SQLITE_OPEN_READWRITE, raw), SQLITE_OK);
  PreparedStatementCache cache;
  const StatementWithValues rename{{}, {SQLValue::Text("b"), SQLValue::Integer(1)}, &update};
  ASSERT_TRUE(sqlitecore::Run(raw.get(), &cache, rename, nullptr, {}));
  // More shapes than the cache holds: it empties itself at least once.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(sqlitecore::Run(raw.get(), &cache,
                                StatementWithValues{"SELECT ? + " + std::to_string(i), {SQLValue::Integer(i)}}, nullptr,
                                {}));
  }
  PreparedStatementCache::Entry* again = cache.Get(raw.get(), rename);
  ASSERT_TRUE(again);
  // The statement prepared before, which has run once; one prepared anew has not.
  EXPECT_EQ(sqlite3_stmt_status(again->statement.Handle(), SQLITE_STMTSTATUS_RUN, 0), 1);
  again->statement.Reset();
  cache.Clear();
  EXPECT_EQ(sqlite3_next_stmt(raw.get(), nullptr), nullptr);  // nothing left unfinalized
  EXPECT_EQ(sqlite3_close(raw.release()), SQLITE_OK);

  // Through a connection that closes and opens again in between.
  for (const char* name : {"c", "d"}) {
    db->SQLExecute(StatementWithValues{{}, {SQLValue::Text(name), SQLValue::Integer(1)}, &update});
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    EXPECT_EQ(trace.back(), std::string("UPDATE t SET name='") + name + "' WHERE ID = 1");
    EXPECT_EQ(db->SQLSelect("SELECT name FROM t")->Field("name")->StringValue().Bytes(), name);
    db->Close();
    ASSERT_TRUE(db->Connect());
  }
}

// A kept query reads its column names once, and again once a schema change
// has made SQLite prepare it anew.
TEST_F(StatementCache, KeptQueryReadsItsColumnNamesOnceUntilTheSchemaChanges) {
  db->SQLExecute("CREATE TABLE t (ID Integer, name Text)");
  db->SQLExecute("INSERT INTO t (ID, name) VALUES (1, 'a')");
  sqlitecore::ConnectionHandle raw;
  ASSERT_EQ(sqlitecore::Open(file.string(), SQLITE_OPEN_READWRITE, raw), SQLITE_OK);
  PreparedStatementCache cache;
  const StatementWithValues query{"SELECT * FROM t WHERE ID = ?", {SQLValue::Integer(1)}};
  sqlitecore::Rows first, second, altered;
  ASSERT_TRUE(sqlitecore::Run(raw.get(), &cache, query, &first, {}));
  ASSERT_TRUE(sqlitecore::Run(raw.get(), &cache, query, &second, {}));
  EXPECT_EQ(*first.columns, (std::vector<std::string>{"ID", "name"}));
  EXPECT_EQ(second.columns, first.columns);  // the same names, not read anew

  testsupport::Execute(raw.get(), "ALTER TABLE t ADD COLUMN flags Integer DEFAULT 3");
  ASSERT_TRUE(sqlitecore::Run(raw.get(), &cache, query, &altered, {}));
  EXPECT_EQ(*altered.columns, (std::vector<std::string>{"ID", "name", "flags"}));
  ASSERT_EQ(altered.records.size(), 1u);
  EXPECT_EQ(altered.records[0][2].integer, 3);
  EXPECT_EQ(*first.columns, (std::vector<std::string>{"ID", "name"}));  // a record set read earlier keeps its own
  cache.Clear();
}

}  // namespace
