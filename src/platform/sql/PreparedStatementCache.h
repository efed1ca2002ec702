// Prepared statements kept by shape, shared by every run of a statement that
// differs only in its values; used by both SQLite-backed parts of the platform.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/PreparedStatement.h"

// Prepared statements by shape. A statement handed out has its values bound
// and must be reset (PreparedStatement::Reset) once it has run.
class PreparedStatementCache {
 public:
  // A prepared shape with the column names its last query gave.
  struct Entry {
    PreparedStatement statement;
    sqlitecore::KnownColumns columns;
  };

  // Prepares the shape (once per shape; a pinned shape once per slot, kept
  // until Clear) and binds the values into it; none for a shape without a
  // statement. SQLiteError when the prepare or a bind fails (the kept
  // statement is left reset then). Placeholders left without a value read as
  // NULL.
  Entry* Get(sqlite3* db, const StatementWithValues& statement);
  // Finalizes every statement; required before the connection closes.
  void Clear() {
    statements_.clear();
    pinned_.clear();
  }

 private:
  static constexpr size_t kCapacity = 128;
  std::unordered_map<std::string, Entry> statements_;
  // By slot; a slot not yet used here holds no statement.
  std::vector<Entry> pinned_;
};
