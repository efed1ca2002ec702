// Prepared statements shared by data statements that differ only in their
// literal values; used by both SQLite-backed parts of the platform.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite_detail {

// A literal lifted out of a statement's text, to be bound in its place.
struct Literal {
  bool isText = false;
  std::string text;
  long long integer = 0;
};

// Splits a plain data statement into its shape (literals replaced by "?")
// and its literals. Literals are lifted only where a bound value means
// exactly the same: after WHERE, SET or VALUES, and before any ORDER, GROUP,
// LIMIT, HAVING, compound or nested SELECT clause. False for anything else
// (schema, pragma and transaction statements, several statements, comments,
// parameters, blob literals, unterminated quotes).
bool SplitLiterals(const std::string& sql, std::string& shape, std::vector<Literal>& literals);

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};

}  // namespace sqlite_detail

// Prepared statements by shape. A statement handed out has its literals
// bound and must be released through SQLiteStatementUse.
class SQLiteStatementCache {
 public:
  // The prepared statement for the text, or none when the text is not a plain
  // data statement or its shape does not prepare (the caller then prepares
  // the text itself, so errors read exactly as for the text).
  sqlite3_stmt* Get(sqlite3* db, const std::string& sql);
  // Finalizes every statement; required before the connection closes.
  void Clear() { statements_.clear(); }

 private:
  static constexpr size_t kCapacity = 128;
  std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, sqlite_detail::StatementFinalizer>> statements_;
  std::string shape_;
  std::vector<sqlite_detail::Literal> literals_;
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

// The statement for one run of a single-statement text: the cache's shared
// one when there is one (and a cache), else the text prepared on its own.
// Either is released with this object.
class SQLiteStatement {
 public:
  SQLiteStatement(sqlite3* db, const std::string& sql, SQLiteStatementCache* cache);
  ~SQLiteStatement();
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  // None when the text did not prepare or held no statement.
  sqlite3_stmt* get() const { return statement_; }
  // The result code of preparing the text (SQLITE_OK for a shared statement).
  int PrepareCode() const { return prepareCode_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool shared_ = false;
  int prepareCode_ = 0;
};
