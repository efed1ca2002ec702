// The statement floor of the benchmark: what it captures from the store's
// statements, and that its replay makes the same store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/sql/SQLiteDatabase.h"
#include "statement_floor.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using statementfloor::Capture;
using statementfloor::CaptureStatements;
using statementfloor::CompareStores;

namespace {

// Each test gets its own scratch folder with an empty "store" subfolder, where the captured
// database lives.
class StatementFloorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch_.Path();
    fs::create_directories(dir / "store");
  }

  // The handle is returned even when CreateDatabaseFile fails; EXPECT only records the failure and
  // its error message.
  SQLiteDatabasePtr Open(const fs::path& file) {
    auto db = std::make_shared<SQLiteDatabase>();
    db->DatabaseFile = FolderItem::FromPath(file);
    EXPECT_TRUE(db->CreateDatabaseFile()) << db->ErrorMessage();
    return db;
  }

  testsupport::ScratchDir scratch_{"floor"};
  fs::path dir;
};

// Includes the kind in the result, so a text and a blob with the same bytes describe differently.
// Text and blob are bracketed, so empty text shows as "text []". The final return is reached only
// if kind holds none of the five enumerators.
std::string Describe(const SQLValue& v) {
  switch (v.kind) {
    case SQLValue::Kind::Null: return "NULL";
    case SQLValue::Kind::Integer: return "int " + std::to_string(v.integer);
    case SQLValue::Kind::Text: return "text [" + v.bytes + "]";
    case SQLValue::Kind::Blob: return "blob [" + v.bytes + "]";
    case SQLValue::Kind::Real: return "real " + v.bytes;
  }
  return "?";
}

// Values whose trace form could be misread: quotes, a NUL, a "?" and the
// word NULL inside a text, and integers at both ends of their range.
TEST_F(StatementFloorTest, CapturesEachShapeWithTheValuesBound) {
  const std::vector<std::pair<std::string, SQLValue>> rows = {
      {"plain text", SQLValue::Text("Work")},
      {"quotes", SQLValue::Text("it's ''doubled'' '")},
      {"NUL byte", SQLValue::Text(std::string("a\0b", 3))},
      {"placeholder in text", SQLValue::Text("why?, ?")},
      {"the word NULL", SQLValue::Text("NULL")},
      {"empty text", SQLValue::Text("")},
      {"digits as text", SQLValue::Text("42")},
      {"negative", SQLValue::Integer(-7)},
      {"smallest", SQLValue::Integer(INT64_MIN)},
      {"largest", SQLValue::Integer(INT64_MAX)},
      {"null", SQLValue::Null()},
  };
  const fs::path store = dir / "store" / "master.db";
  // Only statements run against the store file are captured while the lambda runs. Those on
  // other.db are left out, and BEGIN and COMMIT are left out as well.
  const std::vector<StatementWithValues> captured = CaptureStatements(store, [&] {
    SQLiteDatabasePtr db = Open(store);
    SQLiteDatabasePtr other = Open(dir / "other.db");
    db->SQLExecute("CREATE TABLE t (k Text, v); CREATE INDEX i ON t (k)");
    db->SQLExecute("BEGIN TRANSACTION");
    for (const auto& [name, value] : rows) {
      db->SQLExecute(StatementWithValues{"INSERT INTO t VALUES (?, ?)", {SQLValue::Text(name), value}});
    }
    db->SQLSelect(StatementWithValues{"SELECT * FROM t WHERE k = ?", {SQLValue::Text("x")}});
    db->SQLExecute("COMMIT TRANSACTION");
    other->SQLExecute("CREATE TABLE elsewhere (x)");
  });

  // With 11 rows the expected count is 14: two from the split CREATE, one for each INSERT, and the
  // SELECT.
  ASSERT_EQ(captured.size(), rows.size() + 3);
  EXPECT_EQ(captured[0].shape, "CREATE TABLE t (k Text, v);");
  // The second statement keeps the space that followed the semicolon.
  EXPECT_EQ(captured[1].shape, " CREATE INDEX i ON t (k)");
  for (size_t i = 0; i < rows.size(); ++i) {
    const StatementWithValues& s = captured[i + 2];
    SCOPED_TRACE(rows[i].first);
    EXPECT_EQ(s.shape, "INSERT INTO t VALUES (?, ?)");
    ASSERT_EQ(s.values.size(), 2u);
    // Comparing the described forms checks kind and bytes together. The three-byte string keeps
    // its NUL, and INT64_MIN and INT64_MAX must come back exact.
    EXPECT_EQ(Describe(s.values[0]), Describe(SQLValue::Text(rows[i].first)));
    EXPECT_EQ(Describe(s.values[1]), Describe(rows[i].second));
  }
  // The SELECT comes last, so COMMIT and the other database's CREATE were not captured after it.
  EXPECT_EQ(captured.back().shape, "SELECT * FROM t WHERE k = ?");
}

TEST_F(StatementFloorTest, ReplayMakesTheImportsStoreAndTheComparisonSeesAnyDifference) {
  const fs::path store = dir / "store";
  Capture capture;
  capture.statements = CaptureStatements(store / "master.db", [&] {
    SQLiteDatabasePtr db = Open(store / "master.db");
    db->SQLExecute("CREATE TABLE t (ID Integer, name Text, at TimeStamp)");
    for (int id = 1; id <= 3; ++id) {
      db->SQLExecute(StatementWithValues{"INSERT INTO t (ID, at) VALUES (?, ?)",
                               {SQLValue::Integer(id), SQLValue::Text("2026-12-13 02:10:05")}});
      // The name bound here holds a quote and a NUL byte, so replay must carry both through
      // unchanged.
      db->SQLExecute(StatementWithValues{"UPDATE t SET name=? WHERE ID = ?",
                                         {SQLValue::Text(std::string("n'\0", 3)), SQLValue::Integer(id)}});
    }
  });
  // A file in the store folder that is not the database; the ASSERT below expects exactly one side
  // file, so master.db is not counted as one.
  std::ofstream(store / "3") << "large flavor";
  capture.sideFiles = statementfloor::SideFiles(store);
  ASSERT_EQ(capture.sideFiles.size(), 1u);
  statementfloor::Save(capture, dir / "capture.bin");

  const fs::path replay = dir / "replay";
  statementfloor::Replay(statementfloor::Load(dir / "capture.bin"), replay);
  // An empty report from CompareStores means no difference was found.
  EXPECT_EQ(CompareStores(replay, store), "");

  struct Change {
    const char* name;
    std::function<void()> make;
    const char* seen;
  };
  // Each change must show up in the report under the given substring. The type change puts a blob
  // where a text was, so the comparison must tell kinds apart and not only bytes.
  const std::vector<Change> changes = {
      {"a date",
       [&] { Open(replay / "master.db")->SQLExecute("UPDATE t SET at = '2026-12-13 02:10:06' WHERE ID = 2"); },
       "dump line"},
      {"a value's type", [&] { Open(replay / "master.db")->SQLExecute("UPDATE t SET name = x'6E2700' WHERE ID = 3"); },
       "dump line"},
      {"a side file's bytes", [&] { std::ofstream(replay / "3") << "other"; }, "side file 3 differs"},
      {"a side file too many", [&] { std::ofstream(replay / "4") << "x"; }, "side file 4"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // The replay is rebuilt for each change, so no change carries over into the next.
    fs::remove_all(replay);
    statementfloor::Replay(statementfloor::Load(dir / "capture.bin"), replay);
    change.make();
    // On failure, the whole report is printed.
    EXPECT_NE(CompareStores(replay, store).find(change.seen), std::string::npos) << CompareStores(replay, store);
  }
}

}  // namespace
