// The one prepared SQLite statement: it owns its handle from prepare to
// finalize, binds, steps, reads and resets, and every SQLite return code it
// meets goes through one check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"

// A statement SQLite refused: SQLite's message, its result code as the error
// number. A statement a termination signal stopped never gets here: the check
// requests the quit first (EndException). Callers turn this into what they
// report: an error flag, the kit's VException, running out of memory.
class SQLiteError : public IOException {
 public:
  using IOException::IOException;
};

class PreparedStatement {
 public:
  // None: runs nothing.
  PreparedStatement() = default;
  // Prepares the first statement of sql on db (none for blank text or a
  // comment); rest, when given, receives the text after it. SQLiteError when
  // SQLite refuses it.
  PreparedStatement(sqlite3* db, std::string_view sql, unsigned int prepareFlags = 0, std::string_view* rest = nullptr);
  PreparedStatement(PreparedStatement&&) noexcept = default;
  PreparedStatement& operator=(PreparedStatement&&) noexcept = default;

  explicit operator bool() const { return handle_ != nullptr; }
  sqlite3_stmt* Handle() const { return handle_.get(); }

  // Binds the value at the 1-based index as SQLValue says. Text and BLOB bytes
  // are not copied: the value must stay alive and unchanged until Reset, so a
  // temporary, const or not, is refused at compile time. A Real is refused
  // (SQLITE_MISUSE).
  void Bind(int index, const SQLValue& value);
  void Bind(int index, SQLValue&&) = delete;
  void Bind(int index, const SQLValue&&) = delete;
  // Binds the values to placeholders 1, 2, ... in order.
  void BindAll(const std::vector<SQLValue>& values);
  void BindAll(std::vector<SQLValue>&&) = delete;
  void BindAll(const std::vector<SQLValue>&&) = delete;

  // One step: true on a row, false at the end.
  bool Step();
  // Steps to the end, stepping over any rows.
  void RunToEnd();
  // Steps to the end and reads every row. With known, the column names come
  // from it while they still hold, and are kept there (a schema change makes
  // SQLite prepare the statement anew, and then they are read again). Running
  // out of memory while copying raises OutOfMemoryException.
  void ReadRows(sqlitecore::Rows& rows, sqlitecore::KnownColumns* known = nullptr);

  // The current row's column (0-based), read once in its own storage class;
  // an integer's text is made only when asked (SQLValue::AsText).
  SQLValue Column(int column) const;
  // The same into a value read before, whose bytes keep their room.
  void ColumnInto(int column, SQLValue& value) const;
  int64_t ColumnInt64(int column) const;
  // A real as SQLite holds it: Column gives a real's text, which keeps 15 digits.
  double ColumnDouble(int column) const;
  bool ColumnIsNull(int column) const;
  // The column's text, valid until the next step or reset.
  std::string_view ColumnText(int column) const;
  // The result's column names, there from the prepare on, before any row.
  sqlitecore::ColumnNames ColumnNames() const;

  // Ready to run again, with no value bound. Its code only repeats the last
  // step's, which was checked there.
  void Reset() noexcept;

 private:
  // OK, ROW and DONE pass; anything else raises (see SQLiteError).
  int Check(int code) const;

  sqlite3* db_ = nullptr;
  sqlitecore::StatementHandle handle_;
};
