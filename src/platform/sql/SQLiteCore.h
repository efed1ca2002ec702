// The one SQLite layer under the platform's SQL interfaces: handles, opening,
// rows read into values, SQL date-times and the conversion of SQLite result
// codes into the runtime exception kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLStatement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitecore {

struct ConnectionCloser {
  void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

using ColumnNames = std::shared_ptr<const std::vector<std::string>>;

// None, shared.
const ColumnNames& NoColumns();

// Every row of one statement; the column names as the statement gave them
// after its first step (shared with every other run of a kept statement).
struct Rows {
  ColumnNames columns = NoColumns();
  std::vector<std::vector<SQLValue>> records;
};

// The column names of a kept statement, read again only when SQLite has
// prepared it anew (a schema change can change what "*" names).
struct KnownColumns {
  ColumnNames names;
  int prepares = -1;
};

// Starts SQLite once per process, without its memory statistics: nothing
// here reads them, and keeping them takes a global lock on every allocation.
int Initialize();

// The text SQLite gives for the code: the connection's own message when it is
// about that code, else the generic text of the code.
std::string Message(int code, sqlite3* db);

// SQLITE_NOMEM, with or without an extended code.
bool IsOutOfMemory(int code);

// Every connection opened here stops a statement (SQLITE_INTERRUPT) once a
// termination signal waits to end the run. Given that code, this requests the
// quit (EndException) as a safe point between rows would; any other code returns.
void QuitIfInterrupted(int code);

// The one place that turns an SQLite result code into an exception: a
// statement a signal interrupted is the quit, running out of memory is
// OutOfMemoryException, anything else the caller's kind.
template <typename Otherwise = IOException>
[[noreturn]] void Throw(int code, const std::string& message) {
  QuitIfInterrupted(code);
  if (IsOutOfMemory(code)) throw OutOfMemoryException(message, code);
  throw Otherwise(message, code);
}

// "file:" URI of a path for SQLITE_OPEN_URI, with the query (e.g.
// "immutable=1") appended; every byte that could end the path is escaped.
std::string FileURI(const std::string& path, const std::string& query);

// sqlite3_open_v2 (starting SQLite first), with the interruption on a signal
// (see QuitIfInterrupted). The handle is given back even on failure (when SQLite made
// one) so that the caller can read its message; it closes with the handle.
int Open(const std::string& name, int flags, ConnectionHandle& connection);

struct DateTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
enum class DateTimeForm {
  // "YYYY-MM-DD HH:MM:SS", optionally "." and at least one digit, nothing else.
  Exact,
  // "YYYY-MM-DD" alone, or "YYYY-MM-DD HH:MM:SS" followed by anything.
  DateOrDateTime,
};
// The parts of an SQL date-time text; none when the text has another shape.
std::optional<DateTime> ParseDateTime(std::string_view text, DateTimeForm form);

}  // namespace sqlitecore
