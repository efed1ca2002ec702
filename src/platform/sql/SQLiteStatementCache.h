// Prepared statements kept by shape, shared by every run of a statement that
// differs only in its values; used by both SQLite-backed parts of the platform.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"

// Prepared statements by shape. A statement handed out has its values bound
// and must be released through SQLiteStatementUse.
class SQLiteStatementCache {
 public:
  // A prepared shape with the column names its last query gave.
  struct Entry {
    sqlitecore::StatementHandle statement;
    sqlitecore::KnownColumns columns;
  };

  // Prepares the shape (once per shape; a pinned shape once per slot, kept
  // until Clear) and binds the values into it. Gives SQLITE_OK, or the code
  // of the prepare or bind that failed (entry then none; SQLite's message
  // for it stands on db). SQLITE_OK with none for a shape without a
  // statement. Placeholders left without a value read as NULL.
  int Get(sqlite3* db, const Statement& statement, Entry*& entry);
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

// Leaves a cached statement reset and unbound, however its use ends.
class SQLiteStatementUse {
 public:
  explicit SQLiteStatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~SQLiteStatementUse();
  SQLiteStatementUse(const SQLiteStatementUse&) = delete;
  SQLiteStatementUse& operator=(const SQLiteStatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

namespace sqlitecore {

// The one way a statement runs with its values: through the cache's prepared
// shape when a cache is given, else prepared for this run alone. With rows
// every row is read into them; without, the rows are stepped over. Gives
// SQLITE_DONE; SQLITE_OK, with nothing run, for a shape without a statement;
// or the code of the prepare, bind or step that failed (SQLite's message for
// it stands on db). Running out of memory while reading raises
// OutOfMemoryException.
int Run(sqlite3* db, SQLiteStatementCache* cache, const Statement& statement, Rows* rows);

}  // namespace sqlitecore
