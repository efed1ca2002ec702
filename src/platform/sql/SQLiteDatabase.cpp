// SQLite connection and record sets over the C API, with RAII handles.
#include "platform/sql/SQLiteDatabase.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLiteRunner.h"
#include "platform/sql/PreparedStatementCache.h"

namespace {

int gBusyTimeoutMilliseconds = 5000;

}  // namespace

const SQLValue& DatabaseField::Value() const {
  static const SQLValue kNull;
  return record_ < rows_->records.size() ? rows_->records[record_][column_] : kNull;
}

DatePtr DatabaseField::DateValue() const {
  const SQLValue& cell = Value();
  if (cell.kind != Kind::Text) return nullptr;
  const auto t = sqlitecore::ParseDateTime(cell.bytes, sqlitecore::DateTimeForm::DateOrDateTime);
  if (!t) return nullptr;
  // The fields are local time: find the instant whose local fields they are.
  // Setting the fields one by one on 1970-01-01 rolls over exactly as this
  // one conversion does.
  const Date utc = Date::FromFields(t->year, t->month, t->day, t->hour, t->minute, t->second, 0);
  double offset = Date::LocalOffsetHours(utc.UnixSeconds());
  int64_t instant = utc.UnixSeconds() - static_cast<int64_t>(offset * 3600.0);
  offset = Date::LocalOffsetHours(instant);
  instant = utc.UnixSeconds() - static_cast<int64_t>(offset * 3600.0);
  return std::make_shared<Date>(instant, offset);
}

DatabaseFieldPtr RecordSet::Field(std::string_view name) const {
  for (size_t i = 0; i < rows_->columns->size(); ++i) {
    if ((*rows_->columns)[i] == name) return DatabaseField(rows_, current_, i);
  }
  return std::nullopt;
}

DatabaseFieldPtr RecordSet::IdxField(int32_t number) const {
  if (number < 1 || number > FieldCount()) return std::nullopt;
  return DatabaseField(rows_, current_, static_cast<size_t>(number - 1));
}

struct SQLiteDatabase::Impl {
  sqlitecore::ConnectionHandle connection;
  // Declared after the connection so that it is finalized first.
  PreparedStatementCache cache;
};

SQLiteDatabase::SQLiteDatabase() : impl_(std::make_unique<Impl>()) {}

SQLiteDatabase::~SQLiteDatabase() = default;

int SQLiteDatabase::BusyTimeoutMilliseconds() { return gBusyTimeoutMilliseconds; }

int SQLiteDatabase::SetBusyTimeoutMilliseconds(int milliseconds) {
  const int previous = gBusyTimeoutMilliseconds;
  gBusyTimeoutMilliseconds = milliseconds;
  return previous;
}

void SQLiteDatabase::SetError(int code, const std::string& message) {
  // A statement a termination signal stopped is the quit, not an SQL error to ignore.
  sqlitecore::QuitIfInterrupted(code);
  errorCode_ = code;
  errorMessage_ = message;
}

void SQLiteDatabase::ClearError() {
  errorCode_ = 0;
  errorMessage_.clear();
}

void SQLiteDatabase::RaiseLastError() const {
  if (errorCode_ != 0) sqlitecore::Throw<IOException>(errorCode_, errorMessage_);
}

bool SQLiteDatabase::Open(int flags) {
  ClearError();
  if (impl_->connection) return true;
  if (!DatabaseFile) {
    SetError(SQLITE_MISUSE, "no database file");
    return false;
  }
  // The file at its own name, never what a link there names (another user's
  // database, say). SQLite refuses a link anywhere on the way, so it is given
  // the folder's real path: a folder reached through a link stays usable.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(DatabaseFile->Path().parent_path(), ec);
  if (ec) {
    SetError(SQLITE_CANTOPEN, "cannot find the folder of " + DatabaseFile->NativePath() + ": " + ec.message());
    return false;
  }
  sqlitecore::ConnectionHandle handle;
  const int rc =
      sqlitecore::Open((folder / DatabaseFile->Path().filename()).string(), flags | SQLITE_OPEN_NOFOLLOW, handle);
  sqlite3* raw = handle.get();
  if (rc != SQLITE_OK) {
    const bool link = raw && sqlite3_extended_errcode(raw) == SQLITE_CANTOPEN_SYMLINK;
    SetError(rc, link ? std::string("the database file is a symbolic link, which is not followed")
                      : sqlitecore::Message(rc, raw));
    return false;
  }
  sqlite3_busy_timeout(raw, gBusyTimeoutMilliseconds);
  // SQLite opens lazily; reading the schema now makes a new file and turns
  // away a file that is not a database (or is held by another writer).
  try {
    // A commit deletes the rollback journal; FULL leaves that deletion to the file system's own
    // time, so a power cut could bring the journal back and roll a recorded import away. EXTRA
    // syncs the folder after it, so the commit is on disk before anything refers to it.
    sqlitecore::Execute(raw, "PRAGMA synchronous = EXTRA", {SQLOrigin::Sender::Platform, nullptr});
    sqlitecore::Execute(raw, "PRAGMA schema_version", {SQLOrigin::Sender::Platform, nullptr});
  } catch (const SQLiteError& e) {
    SetError(e.ErrorNumber, e.Message);
    return false;
  }
  impl_->connection = std::move(handle);
  return true;
}

bool SQLiteDatabase::CreateDatabaseFile() {
  return Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

bool SQLiteDatabase::Connect() { return Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX); }

bool SQLiteDatabase::IsConnected() const { return impl_->connection != nullptr; }

void SQLiteDatabase::Close() {
  impl_->cache.Clear();
  impl_->connection.reset();
}

namespace {

constexpr SQLOrigin kCaller{SQLOrigin::Sender::Database, nullptr};

}  // namespace

void SQLiteDatabase::SQLExecute(const std::string& sql) {
  ClearError();
  try {
    sqlitecore::Execute(impl_->connection.get(), sql, kCaller);
  } catch (const SQLiteError& e) {
    SetError(e.ErrorNumber, e.Message);
  }
}

void SQLiteDatabase::SQLExecute(const StatementWithValues& statement) {
  ClearError();
  try {
    // A shape without a statement (blank text, a comment) runs nothing, and that is no error.
    sqlitecore::Run(impl_->connection.get(), &impl_->cache, statement, nullptr, kCaller);
  } catch (const SQLiteError& e) {
    SetError(e.ErrorNumber, e.Message);
  }
}

RecordSetPtr SQLiteDatabase::SQLSelect(const std::string& sql) { return Select(nullptr, StatementWithValues{sql, {}}); }

RecordSetPtr SQLiteDatabase::SQLSelect(const StatementWithValues& query) { return Select(&impl_->cache, query); }

RecordSetPtr SQLiteDatabase::Select(PreparedStatementCache* cache, const StatementWithValues& query) {
  ClearError();
  sqlitecore::Rows rows;
  try {
    if (!sqlitecore::Run(impl_->connection.get(), cache, query, &rows, kCaller)) {
      SetError(SQLITE_MISUSE, "no query");
      return nullptr;
    }
  } catch (const SQLiteError& e) {
    SetError(e.ErrorNumber, e.Message);
    return nullptr;
  }
  return std::make_shared<RecordSet>(std::move(rows));
}
