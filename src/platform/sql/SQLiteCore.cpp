// The SQLite core over the C API.
#include "platform/sql/SQLiteCore.h"

#include <sqlite3.h>

#include <new>

#include "platform/runtime/QuitRequest.h"

namespace sqlitecore {

namespace {

// How many virtual-machine steps a statement runs between looks at the signals:
// often enough to end at once to a person, seldom enough to cost nothing.
constexpr int kStepsBetweenLooks = 1000;

// Nonzero stops the statement. A query over an endless view, or a long one over
// a large file, has no row boundary at which a safe point could see a signal.
int StopOnSignal(void*) { return PendingSignalEndsWork() ? 1 : 0; }

}  // namespace

void QuitIfInterrupted(int code) {
  if ((code & 0xFF) == SQLITE_INTERRUPT) QuitOnPendingSignal();
}

void ConnectionCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

int Initialize() {
  static const int rc = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused, harmlessly, once SQLite has started
    return sqlite3_initialize();
  }();
  return rc;
}

std::string Message(int code, sqlite3* db) {
  if (db && sqlite3_errcode(db) == code) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

bool IsOutOfMemory(int code) { return (code & 0xFF) == SQLITE_NOMEM; }

std::string FileURI(const std::string& path, const std::string& query) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  if (!query.empty()) uri += "?" + query;
  return uri;
}

int Open(const std::string& name, int flags, ConnectionHandle& connection) {
  Initialize();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  connection.reset(raw);
  if (raw) sqlite3_progress_handler(raw, kStepsBetweenLooks, StopOnSignal, nullptr);
  return rc;
}

int Prepare(sqlite3* db, std::string_view sql, StatementHandle& statement, unsigned int prepareFlags,
            std::string_view* rest) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), prepareFlags, &raw, &tail);
  statement.reset(raw);
  if (rest) *rest = tail ? sql.substr(static_cast<size_t>(tail - sql.data())) : std::string_view();
  return rc;
}

int Bind(sqlite3_stmt* statement, int index, const SQLValue& value) {
  switch (value.kind) {
    case SQLValue::Kind::Null: return sqlite3_bind_null(statement, index);
    case SQLValue::Kind::Integer: return sqlite3_bind_int64(statement, index, value.integer);
    case SQLValue::Kind::Text:
      return sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
    case SQLValue::Kind::Blob:
      return sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC);
    case SQLValue::Kind::Real: break;
  }
  return SQLITE_MISUSE;
}

namespace {

// Whether SQLite's integer conversion of the text can give anything but 0:
// it reads an optional sign and digits after leading space.
bool MayHoldNumber(const char* text, int length) {
  int i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  return i < length && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

}  // namespace

void ReadValueInto(sqlite3_stmt* statement, int column, SQLValue& value) {
  value.integer = 0;
  value.bytes.clear();
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      value.kind = SQLValue::Kind::Integer;
      value.integer = sqlite3_column_int64(statement, column);
      return;
    case SQLITE_FLOAT: value.kind = SQLValue::Kind::Real; break;
    case SQLITE_TEXT: value.kind = SQLValue::Kind::Text; break;
    case SQLITE_BLOB: value.kind = SQLValue::Kind::Blob; break;
    default: value.kind = SQLValue::Kind::Null; return;
  }
  // Copy the bytes before asking for a number: a conversion may move them.
  const void* bytes = value.kind == SQLValue::Kind::Blob ? sqlite3_column_blob(statement, column)
                                                         : sqlite3_column_text(statement, column);
  const int length = sqlite3_column_bytes(statement, column);
  if (bytes && length > 0) value.bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
  if (value.kind == SQLValue::Kind::Real || MayHoldNumber(value.bytes.data(), static_cast<int>(value.bytes.size()))) {
    value.integer = sqlite3_column_int64(statement, column);
  }
}

SQLValue ReadValue(sqlite3_stmt* statement, int column) {
  SQLValue value;
  ReadValueInto(statement, column, value);
  return value;
}

const ColumnNames& NoColumns() {
  static const ColumnNames none = std::make_shared<const std::vector<std::string>>();
  return none;
}

namespace {

ColumnNames ReadColumnNames(sqlite3_stmt* statement) {
  const int count = sqlite3_column_count(statement);
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    names->emplace_back(name ? name : "");
  }
  return names;
}

}  // namespace

int ReadRows(sqlite3_stmt* statement, Rows& rows, KnownColumns* known) {
  rows = Rows();
  // The first step prepares a kept statement again when the schema changed
  // since it was prepared, so its columns are read only after it.
  int rc = sqlite3_step(statement);
  try {
    if (known) {
      const int prepares = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
      if (!known->names || known->prepares != prepares) {
        known->names = ReadColumnNames(statement);
        known->prepares = prepares;
      }
      rows.columns = known->names;
    } else {
      rows.columns = ReadColumnNames(statement);
    }
    const int columns = static_cast<int>(rows.columns->size());
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
      std::vector<SQLValue> record;
      record.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i) record.push_back(ReadValue(statement, i));
      rows.records.push_back(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryException("out of memory reading a query result");
  }
  return rc;
}

namespace {

bool Digits(std::string_view text, size_t at, size_t count, int32_t& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool Is(std::string_view text, size_t at, char c) { return at < text.size() && text[at] == c; }

}  // namespace

std::optional<DateTime> ParseDateTime(std::string_view text, DateTimeForm form) {
  DateTime t;
  if (!Digits(text, 0, 4, t.year) || !Is(text, 4, '-') || !Digits(text, 5, 2, t.month) || !Is(text, 7, '-') ||
      !Digits(text, 8, 2, t.day)) {
    return std::nullopt;
  }
  if (form == DateTimeForm::DateOrDateTime && text.size() == 10) return t;
  if (!Is(text, 10, ' ') || !Digits(text, 11, 2, t.hour) || !Is(text, 13, ':') || !Digits(text, 14, 2, t.minute) ||
      !Is(text, 16, ':') || !Digits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (form == DateTimeForm::Exact && text.size() > 19) {
    if (text[19] != '.' || text.size() == 20) return std::nullopt;
    for (size_t i = 20; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
  }
  return t;
}

}  // namespace sqlitecore
