// SQL a test runs itself on a SQLite file, outside the program: reading back what a run
// stored, building a file or changing it before a run. On the program's own statement type,
// so every SQLite code is checked (SQLiteError) and every value reads as an SQLValue; nothing
// here goes through the runner, so an SQL trace a test installs sees only the program's SQL.
// Header-only: the test binaries that use it link kepla_sql.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/PreparedStatement.h"

namespace testsupport {

using SQLRow = std::vector<SQLValue>;

// Runs every statement of the text in turn on the connection, stepping over any rows.
inline void Execute(sqlite3* db, std::string_view text) {
  while (!text.empty()) {
    PreparedStatement statement(db, text, 0, &text);
    if (statement) statement.RunToEnd();
  }
}

enum class Access {
  kReadOnly,
  // Opening rolls back a journal that a killed writer left, as the next program to open it would.
  kReadWrite,
  // Read-write, made when missing.
  kCreate,
};

// One connection to a SQLite file, open for the object's life. Each call raises SQLiteError
// with SQLite's message when SQLite refuses the file or a statement.
class SQLiteFile {
 public:
  explicit SQLiteFile(const std::filesystem::path& file, Access access = Access::kReadOnly) {
    const int flags = access == Access::kReadOnly    ? SQLITE_OPEN_READONLY
                      : access == Access::kReadWrite ? SQLITE_OPEN_READWRITE
                                                     : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlitecore::Open(file.string(), flags, db_);
    if (rc != SQLITE_OK) throw SQLiteError(db_ ? sqlitecore::Message(rc, db_.get()) : "cannot open", rc);
  }

  sqlite3* Handle() const { return db_.get(); }

  void Execute(std::string_view text) const { testsupport::Execute(db_.get(), text); }

  // Runs the first statement of sql with the values bound to its placeholders in order, and
  // hands each row to eachRow (when given) until it gives false. Rows handed over before a
  // failed step stay with the caller.
  void Run(std::string_view sql, const SQLRow& values = {},
           const std::function<bool(const PreparedStatement&)>& eachRow = nullptr) const {
    PreparedStatement statement(db_.get(), sql);
    statement.BindAll(values);
    while (statement.Step()) {
      if (eachRow && !eachRow(statement)) return;
    }
  }

  // Every row of the query.
  std::vector<SQLRow> Rows(std::string_view sql, const SQLRow& values = {}) const {
    PreparedStatement statement(db_.get(), sql);
    statement.BindAll(values);
    sqlitecore::Rows rows;
    statement.ReadRows(rows);
    return std::move(rows.records);
  }

 private:
  sqlitecore::ConnectionHandle db_;
};

// Every row of a query on a file opened read-only.
inline std::vector<SQLRow> Rows(const std::filesystem::path& file, std::string_view sql, const SQLRow& values = {}) {
  return SQLiteFile(file).Rows(sql, values);
}

// Runs every statement of the text on a file, made when missing.
inline void Execute(const std::filesystem::path& file, std::string_view text) {
  SQLiteFile(file, Access::kCreate).Execute(text);
}

// Text of the first column for every row of a query on a SQLite file, opened read-only;
// nothing when the file or the query cannot be read, the rows read so far when a step fails.
inline std::vector<std::string> Query(const std::filesystem::path& file, const std::string& sql) {
  std::vector<std::string> rows;
  try {
    SQLiteFile(file).Run(sql, {}, [&](const PreparedStatement& row) {
      rows.push_back(row.Column(0).AsText());
      return true;
    });
  } catch (const SQLiteError&) {
  }
  return rows;
}

}  // namespace testsupport
