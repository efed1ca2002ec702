// The old file's schema, as the check reads it and as the writers make it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/v4kit/V4Schema.h"

namespace {

// The column lists the check reads and the CREATE statements the writers run
// are two spellings of one schema: they must name the same columns in the
// same order, as rows are inserted by position.
TEST(V4Schema, ColumnsAreThoseTheCreateStatementsMake) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, v4schema::CreateTables().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  for (const v4schema::Table& table : v4schema::kTables) {
    std::vector<std::string> declared, listed;
    const std::string sql = "SELECT name FROM pragma_table_info('" + std::string(table.name) + "')";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      declared.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    for (const v4schema::Column& column : table.columns) listed.emplace_back(column.name);
    EXPECT_EQ(declared, listed) << table.name;
  }
  sqlite3_close(db);
}

}  // namespace
