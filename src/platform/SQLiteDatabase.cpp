// SQLite connection and record sets over the C API, with RAII handles.
#include "platform/SQLiteDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <new>

#include "platform/RuntimeException.h"
#include "platform/SQLiteStatementCache.h"

namespace {

// Read only by Open, so a change reaches connections opened afterwards and leaves connections
// already open as they are.
int gBusyTimeoutMilliseconds = 5000;
// This vector is not owned here. When it is set, every SQLExecute and SQLSelect call appends its
// text before the connection is checked, so calls that fail as not connected are recorded too.
std::vector<std::string>* gTrace = nullptr;

// These deleters release a connection or statement on every return path, early error returns
// included.
struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

void Trace(const std::string& sql) {
  if (gTrace) gTrace->push_back(sql);
}

// The one place that turns an SQLite result code into an exception.
[[noreturn]] void ThrowSQLiteError(int code, const std::string& message) {
  // Connections may report extended result codes, whose low byte is the primary code. Masking
  // makes every out-of-memory variant an OutOfMemoryException and everything else an IOException.
  if ((code & 0xFF) == SQLITE_NOMEM) throw OutOfMemoryException(message, code);
  throw IOException(message, code);
}

std::string MessageFor(int code, sqlite3* db) {
  // The connection's detailed message is used only when its last error is this very code;
  // otherwise the generic text for the code is used.
  if (db && sqlite3_errcode(db) == code) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

RecordSet::Cell ReadCell(sqlite3_stmt* statement, int column) {
  RecordSet::Cell cell;
  // The stored type is read before any value call, because reading a column as another type can
  // change what sqlite3_column_type reports afterwards.
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: cell.kind = DatabaseField::Kind::Integer; break;
    case SQLITE_FLOAT: cell.kind = DatabaseField::Kind::Real; break;
    case SQLITE_TEXT: cell.kind = DatabaseField::Kind::Text; break;
    case SQLITE_BLOB: cell.kind = DatabaseField::Kind::Blob; break;
    // NULL, or any type not listed, returns the cell with its default kind and no value.
    default: return cell;
  }
  // Copy the bytes before asking for numbers: a conversion may move them.
  const void* bytes = cell.kind == DatabaseField::Kind::Blob ? sqlite3_column_blob(statement, column)
                                                              : sqlite3_column_text(statement, column);
  const int length = sqlite3_column_bytes(statement, column);
  if (bytes && length > 0) cell.bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
  // Both numeric forms are filled for every non-NULL cell by SQLite's own conversion, so a text
  // "12" also gets integer 12 and real 12.0.
  cell.integer = sqlite3_column_int64(statement, column);
  cell.real = sqlite3_column_double(statement, column);
  return cell;
}

// Reads exactly digits decimal digits starting at at into value. It fails when the text is too
// short or a character is not a digit, and value is then partly built. For example, ("2024-05-06",
// 5, 2) gives 5.
bool ParseNumber(const std::string& text, size_t at, size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

DatePtr DatabaseField::DateValue() const {
  // Only text cells are read. Accepted forms are "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS", and
  // anything past the nineteenth character is ignored. Any other shape gives null.
  if (kind_ != Kind::Text) return nullptr;
  const std::string& t = bytes_;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ParseNumber(t, 0, 4, year) || t.size() < 10 || t[4] != '-' || !ParseNumber(t, 5, 2, month) ||
      t[7] != '-' || !ParseNumber(t, 8, 2, day)) {
    return nullptr;
  }
  // The time is optional: a date alone leaves hour, minute and second at zero, which is midnight.
  if (t.size() > 10) {
    if (t.size() < 19 || t[10] != ' ' || !ParseNumber(t, 11, 2, hour) || t[13] != ':' ||
        !ParseNumber(t, 14, 2, minute) || t[16] != ':' || !ParseNumber(t, 17, 2, second)) {
      return nullptr;
    }
  }
  // The fields are local time: find the instant whose local fields they are.
  Date utc(0, 0);
  // The fields are first read as if they were UTC, giving U = UnixSeconds().
  utc.SetYear(year);
  utc.SetMonth(month);
  utc.SetDay(day);
  utc.SetHour(hour);
  utc.SetMinute(minute);
  utc.SetSecond(second);
  // First pass, for example: with fields at 12:00 and a local offset of +2 at U, instant = U -
  // 7200, which is 10:00 UTC.
  double offset = Date::LocalOffsetHours(utc.UnixSeconds());
  int64_t instant = utc.UnixSeconds() - static_cast<int64_t>(offset * 3600.0);
  // Second pass: the offset is taken again at the candidate instant, so the result uses the offset
  // in force there, not at U. This matters near a daylight-saving change.
  offset = Date::LocalOffsetHours(instant);
  instant = utc.UnixSeconds() - static_cast<int64_t>(offset * 3600.0);
  // The Date carries the offset of the final pass.
  return std::make_shared<Date>(instant, offset);
}

// A cursor that is not on a row reads a shared empty cell instead of indexing past rows_. column
// itself is not checked here, so callers pass only indexes below names_.size().
DatabaseFieldPtr RecordSet::Make(size_t column) const {
  static const Cell kNull;
  const Cell& cell = current_ < rows_.size() ? rows_[current_][column] : kNull;
  return std::make_shared<DatabaseField>(names_[column], cell.kind, cell.integer, cell.real, cell.bytes);
}

// The name match is exact and case-sensitive, and with duplicate column names the first one wins.
// An unknown name gives null.
DatabaseFieldPtr RecordSet::Field(const std::string& name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return Make(i);
  }
  return nullptr;
}

// Numbers are 1-based: 1 maps to column 0 and FieldCount() to the last column. 0 or anything
// beyond FieldCount() gives null.
DatabaseFieldPtr RecordSet::IdxField(int32_t number) const {
  if (number < 1 || number > FieldCount()) return nullptr;
  return Make(static_cast<size_t>(number - 1));
}

struct SQLiteDatabase::Impl {
  // Empty while not connected; IsConnected and every query test it.
  ConnectionHandle connection;
  // Declared after the connection so that it is finalized first.
  SQLiteStatementCache cache;
};

SQLiteDatabase::SQLiteDatabase() : impl_(std::make_unique<Impl>()) {}

SQLiteDatabase::~SQLiteDatabase() = default;

int SQLiteDatabase::BusyTimeoutMilliseconds() { return gBusyTimeoutMilliseconds; }

// The previous value is returned so a caller can restore it.
int SQLiteDatabase::SetBusyTimeoutMilliseconds(int milliseconds) {
  const int previous = gBusyTimeoutMilliseconds;
  gBusyTimeoutMilliseconds = milliseconds;
  return previous;
}

// Errors are recorded, not thrown. Each public operation starts with ClearError, so errorCode_
// reflects only the latest call.
void SQLiteDatabase::SetError(int code, const std::string& message) {
  errorCode_ = code;
  errorMessage_ = message;
}

void SQLiteDatabase::ClearError() {
  errorCode_ = 0;
  errorMessage_.clear();
}

// Turns the recorded error into an exception on demand; after a successful call it does nothing.
void SQLiteDatabase::RaiseLastError() const {
  if (errorCode_ != 0) ThrowSQLiteError(errorCode_, errorMessage_);
}

bool SQLiteDatabase::Open(int flags) {
  ClearError();
  // An open connection is kept as it is, even when flags differ from the ones it was opened with.
  if (impl_->connection) return true;
  if (!DatabaseFile) {
    SetError(SQLITE_MISUSE, "no database file");
    return false;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(DatabaseFile->NativePath().c_str(), &raw, flags, nullptr);
  // The handle takes ownership even on failure, because sqlite3_open_v2 can hand back a connection
  // that still has to be closed. Leaving through either error return closes it.
  ConnectionHandle handle(raw);
  if (rc != SQLITE_OK) {
    SetError(rc, MessageFor(rc, raw));
    return false;
  }
  // The timeout is set before the schema read, so that read also waits on a locked file for up to
  // the timeout.
  sqlite3_busy_timeout(raw, gBusyTimeoutMilliseconds);
  // SQLite opens lazily; reading the schema now makes a new file and turns
  // away a file that is not a database (or is held by another writer).
  const int check = sqlite3_exec(raw, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  if (check != SQLITE_OK) {
    SetError(check, MessageFor(check, raw));
    return false;
  }
  // The connection is stored only after both checks pass, so a failed Open leaves the object
  // disconnected.
  impl_->connection = std::move(handle);
  return true;
}

// CREATE makes the file when it is absent. NOMUTEX leaves the connection without SQLite's own
// locking, so one thread at a time may use it.
bool SQLiteDatabase::CreateDatabaseFile() { return Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX); }

// Same as CreateDatabaseFile but without CREATE, so a missing file fails to open.
bool SQLiteDatabase::Connect() { return Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX); }

bool SQLiteDatabase::IsConnected() const { return impl_->connection != nullptr; }

// Cached statements are finalized first; a connection closed while statements live stays open
// until they are finalized.
void SQLiteDatabase::Close() {
  impl_->cache.Clear();
  impl_->connection.reset();
}

void SQLiteDatabase::SQLExecute(const std::string& sql) {
  Trace(sql);
  ClearError();
  sqlite3* db = impl_->connection.get();
  if (!db) {
    SetError(SQLITE_MISUSE, "not connected");
    return;
  }
  ExecuteText(db, sql);
}

void SQLiteDatabase::SQLExecute(const Statement& statement) {
  // Same flow as the text overload, with the statement's text traced.
  if (gTrace) gTrace->push_back(statement.Text());
  ClearError();
  sqlite3* db = impl_->connection.get();
  if (!db) {
    SetError(SQLITE_MISUSE, "not connected");
    return;
  }
  // A NUL byte ends an SQL text: such a value runs as its text always did.
  sqlite3_stmt* cached = statement.HasNulInText() ? nullptr : impl_->cache.Get(db, statement);
  // This fallback covers a statement with a NUL, a shape that does not prepare, and a value that
  // does not bind. Running the text then reports errors exactly as the text would.
  if (!cached) {
    ExecuteText(db, statement.Text());
    return;
  }
  // Resets and unbinds the cached statement on every exit, so the next Get finds it ready.
  SQLiteStatementUse use(cached);
  int rc;
  // Any rows the statement returns are stepped through and discarded.
  while ((rc = sqlite3_step(cached)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) SetError(rc, MessageFor(rc, db));
}

// Runs each statement of a possibly multi-statement text in turn, with tail marking where the next
// one starts. The first failure stops the run and records the error; statements before it stay
// executed.
void SQLiteDatabase::ExecuteText(sqlite3* db, const std::string& sql) {
  const char* next = sql.c_str();
  const char* end = next + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &tail);
    StatementHandle statement(raw);
    if (rc != SQLITE_OK) {
      SetError(rc, MessageFor(rc, db));
      return;
    }
    next = tail;
    if (!statement) continue;  // blank text or a comment
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      SetError(rc, MessageFor(rc, db));
      return;
    }
  }
}

RecordSetPtr SQLiteDatabase::SQLSelect(const std::string& sql) {
  Trace(sql);
  ClearError();
  sqlite3* db = impl_->connection.get();
  if (!db) {
    SetError(SQLITE_MISUSE, "not connected");
    return nullptr;
  }
  return SelectText(db, sql);
}

RecordSetPtr SQLiteDatabase::SQLSelect(const Statement& query) {
  if (gTrace) gTrace->push_back(query.Text());
  ClearError();
  sqlite3* db = impl_->connection.get();
  if (!db) {
    SetError(SQLITE_MISUSE, "not connected");
    return nullptr;
  }
  // Same cache-or-text choice as SQLExecute: a NUL in the text always takes the text path.
  sqlite3_stmt* cached = query.HasNulInText() ? nullptr : impl_->cache.Get(db, query);
  // The fallback runs the text, so prepare and bind errors read as they would for the text.
  if (!cached) return SelectText(db, query.Text());
  SQLiteStatementUse use(cached);
  return ReadRows(db, cached);
}

RecordSetPtr SQLiteDatabase::SelectText(sqlite3* db, const std::string& sql) {
  // Only the first statement of sql is prepared, and any text after it is not run.
  SQLiteStatement prepared(db, sql);
  if (prepared.PrepareCode() != SQLITE_OK) {
    SetError(prepared.PrepareCode(), MessageFor(prepared.PrepareCode(), db));
    return nullptr;
  }
  // Blank text or a lone comment prepares to no statement and is reported as misuse.
  if (!prepared.get()) {
    SetError(SQLITE_MISUSE, "no query");
    return nullptr;
  }
  return ReadRows(db, prepared.get());
}

RecordSetPtr SQLiteDatabase::ReadRows(sqlite3* db, sqlite3_stmt* statement) {
  // The first step prepares a kept statement again when the schema changed
  // since it was prepared, so its columns are read only after it.
  int rc = sqlite3_step(statement);
  // rc already holds the first step's result. An empty result still gets its column names and goes
  // straight to the SQLITE_DONE check with no rows.
  const int columns = sqlite3_column_count(statement);
  std::vector<std::string> names;
  std::vector<std::vector<RecordSet::Cell>> rows;
  try {
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(statement, i);
      names.emplace_back(name ? name : "");
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
      std::vector<RecordSet::Cell> row;
      row.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i) row.push_back(ReadCell(statement, i));
      rows.push_back(std::move(row));
    }
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryException("out of memory reading a query result");
  }
  // A step error discards the rows already read, so the caller gets null and the recorded error,
  // never a partial set.
  if (rc != SQLITE_DONE) {
    SetError(rc, MessageFor(rc, db));
    return nullptr;
  }
  return std::make_shared<RecordSet>(std::move(names), std::move(rows));
}

// The caller keeps ownership of trace and must clear the pointer before the vector goes away. The
// previous pointer is returned so it can be restored.
std::vector<std::string>* SetSQLTrace(std::vector<std::string>* trace) {
  std::vector<std::string>* previous = gTrace;
  gTrace = trace;
  return previous;
}
