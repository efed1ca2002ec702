// Prepared statements kept by shape, shared by every run of a statement that
// differs only in its values; used by both SQLite-backed parts of the platform.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"

// Prepared statements by shape. A statement handed out has its values bound
// and must be released through SQLiteStatementUse.
class SQLiteStatementCache {
 public:
  // The prepared statement for the shape with the values bound, or none when
  // the shape does not prepare or a value does not bind (the caller then
  // runs the statement's text, so errors read exactly as for the text).
  sqlite3_stmt* Get(sqlite3* db, const Statement& statement);
  // Finalizes every statement; required before the connection closes.
  void Clear() { statements_.clear(); }

 private:
  static constexpr size_t kCapacity = 128;
  std::unordered_map<std::string, sqlitecore::StatementHandle> statements_;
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
