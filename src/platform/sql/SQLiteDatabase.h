// The thin SQL database interface over SQLite: a connection, its last error,
// and fully read record sets. Nothing here throws for an SQL error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FolderItem.h"
#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/text/Date.h"
#include "platform/text/Text.h"

class PreparedStatementCache;

// One column of one record of a record set: a view of the record set's
// cell, read only when asked.
class DatabaseField {
 public:
  using Kind = SQLValue::Kind;

  // The cell at record and column of rows; a record past the last reads as NULL.
  DatabaseField(std::shared_ptr<const sqlitecore::Rows> rows, size_t record, size_t column)
      : rows_(std::move(rows)), record_(record), column_(column) {}

  const std::string& Name() const { return (*rows_->columns)[column_]; }
  Kind GetKind() const { return Value().kind; }
  bool IsNull() const { return GetKind() == Kind::Null; }
  // SQLite's own conversions; NULL reads as 0.
  int32_t IntegerValue() const { return static_cast<int32_t>(Value().integer); }
  int64_t Int64Value() const { return Value().integer; }
  // The stored bytes (text or blob); NULL reads as the empty text.
  String StringValue() const { return String(Value().AsText()); }
  // "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" read as a local date-time; none
  // for NULL or any other text.
  DatePtr DateValue() const;

 private:
  const SQLValue& Value() const;

  std::shared_ptr<const sqlitecore::Rows> rows_;
  size_t record_;
  size_t column_;
};
using DatabaseFieldPtr = std::optional<DatabaseField>;

// Every row of a query, read at once, with a cursor on the current record.
class RecordSet {
 public:
  explicit RecordSet(sqlitecore::Rows rows) : rows_(std::make_shared<const sqlitecore::Rows>(std::move(rows))) {}

  // The column of that exact name in the current record; none when the
  // record set has no such column. At the end every value reads as NULL.
  DatabaseFieldPtr Field(std::string_view name) const;
  // The column at a 1-based number; none outside 1..FieldCount().
  DatabaseFieldPtr IdxField(int32_t number) const;
  int32_t FieldCount() const { return static_cast<int32_t>(rows_->columns->size()); }
  int32_t RecordCount() const { return static_cast<int32_t>(rows_->records.size()); }
  // True once the cursor has moved past the last record (at once when empty).
  bool IsEOF() const { return current_ >= rows_->records.size(); }
  void MoveNext() {
    if (current_ < rows_->records.size()) ++current_;
  }
  void MoveFirst() { current_ = 0; }

 private:
  std::shared_ptr<const sqlitecore::Rows> rows_;
  size_t current_ = 0;
};
using RecordSetPtr = std::shared_ptr<RecordSet>;

// One connection to one SQLite file. SQL errors set the error flag and
// message of the last call; they are never thrown. Destroying or closing the
// connection never commits: SQLite rolls an open transaction back. A commit
// returns once it is on disk with its folder (synchronous EXTRA), whatever
// the file system.
class SQLiteDatabase {
 public:
  SQLiteDatabase();
  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  FolderItemPtr DatabaseFile;

  // Both open the file at its own name: a symbolic link there is refused,
  // never followed (links on the way to its folder are followed).
  // Creates the file (an existing one is opened as it is) and connects to
  // it; false when that fails.
  bool CreateDatabaseFile();
  // Opens the existing file for reading and writing with the busy timeout;
  // false when it is missing, is not a database, or its schema can't be
  // read within the timeout. True at once when already connected.
  bool Connect();
  bool IsConnected() const;
  void Close();

  // Runs the statement text (every statement in it, up to the first error).
  void SQLExecute(const std::string& sql);
  // Runs the statement through its prepared shape with its values bound.
  void SQLExecute(const StatementWithValues& statement);
  // Runs the query; none when SQLite rejects it.
  RecordSetPtr SQLSelect(const std::string& sql);
  RecordSetPtr SQLSelect(const StatementWithValues& query);

  bool Error() const { return errorCode_ != 0; }
  int32_t ErrorCode() const { return errorCode_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  // Raises the last error as the runtime exception kind it maps to
  // (IOException with SQLite's message and code); does nothing without one.
  void RaiseLastError() const;

  // How long a write waits for another connection's lock, in milliseconds.
  static int BusyTimeoutMilliseconds();
  // Returns the previous value; tests shorten the wait.
  static int SetBusyTimeoutMilliseconds(int milliseconds);

 private:
  struct Impl;
  bool Open(int flags);
  RecordSetPtr Select(PreparedStatementCache* cache, const StatementWithValues& query);
  void SetError(int code, const std::string& message);
  void ClearError();

  std::unique_ptr<Impl> impl_;
  int32_t errorCode_ = 0;
  std::string errorMessage_;
};
using SQLiteDatabasePtr = std::shared_ptr<SQLiteDatabase>;
