// Prepared statements kept by shape, shared by every run of a statement that
// differs only in its values; used by both SQLite-backed parts of the platform.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/SQLStatement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite_detail {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};

}  // namespace sqlite_detail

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
  std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, sqlite_detail::StatementFinalizer>> statements_;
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

// One single-statement text prepared as written, released with this object.
// The cache argument is not used: text is never split into values.
class SQLiteStatement {
 public:
  SQLiteStatement(sqlite3* db, const std::string& sql, SQLiteStatementCache* cache = nullptr);
  ~SQLiteStatement();
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  // None when the text did not prepare or held no statement.
  sqlite3_stmt* get() const { return statement_; }
  // The result code of preparing the text.
  int PrepareCode() const { return prepareCode_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int prepareCode_ = 0;
};
