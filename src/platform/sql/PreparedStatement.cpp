// The prepared statement over the SQLite C API.
#include "platform/sql/PreparedStatement.h"

#include <sqlite3.h>

#include <new>

namespace {

// Whether SQLite's integer conversion of the text can give anything but 0:
// it reads an optional sign and digits after leading space.
bool MayHoldNumber(const char* text, int length) {
  // Skips leading space and the controls tab through carriage return, then an optional sign, and
  // answers whether a digit or a '.' follows: " -42x" gives true, "abc" and "" give false.
  int i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  return i < length && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

// Column names go into a shared vector so one list can serve every row and a KnownColumns cache; a
// null name becomes an empty text.
sqlitecore::ColumnNames ReadColumnNames(sqlite3_stmt* statement) {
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

// When rest is given, it receives the SQL after the first statement: for "SELECT 1; SELECT 2" it
// is " SELECT 2"; with no tail it is empty.
PreparedStatement::PreparedStatement(sqlite3* db, std::string_view sql, unsigned int prepareFlags,
                                 std::string_view* rest)
    : db_(db) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), prepareFlags, &raw, &tail);
  // The handle is taken before Check, so whatever was prepared is owned even when Check raises.
  handle_.reset(raw);
  if (rest) *rest = tail ? sql.substr(static_cast<size_t>(tail - sql.data())) : std::string_view();
  Check(rc);
}

int PreparedStatement::Check(int code) const {
  // Only OK, ROW and DONE come back; any other code goes to QuitIfInterrupted and then raises
  // SQLiteError with the connection's message.
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return code;
  sqlitecore::QuitIfInterrupted(code);
  throw SQLiteError(sqlitecore::Message(code, db_), code);
}

void PreparedStatement::Bind(int index, const SQLValue& value) {
  sqlite3_stmt* s = handle_.get();
  int rc = SQLITE_MISUSE;
  switch (value.kind) {
    case SQLValue::Kind::Null: rc = sqlite3_bind_null(s, index); break;
    case SQLValue::Kind::Integer: rc = sqlite3_bind_int64(s, index, value.integer); break;
    case SQLValue::Kind::Text:
      // SQLITE_STATIC: SQLite keeps a pointer to value.bytes, so the value must outlive every step
      // that uses this binding.
      rc = sqlite3_bind_text64(s, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    case SQLValue::Kind::Blob:
      rc = sqlite3_bind_blob64(s, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC);
      break;
    case SQLValue::Kind::Real: break;
  }
  Check(rc);
}

void PreparedStatement::BindAll(const std::vector<SQLValue>& values) {
  // SQLite numbers parameters from 1, so values[0] binds ?1.
  for (size_t k = 0; k < values.size(); ++k) Bind(static_cast<int>(k) + 1, values[k]);
}

bool PreparedStatement::Step() { return Check(sqlite3_step(handle_.get())) == SQLITE_ROW; }

void PreparedStatement::RunToEnd() {
  while (Step()) {
  }
}

// rows is emptied first; a failing step or Check raises with only the records read so far.
void PreparedStatement::ReadRows(sqlitecore::Rows& rows, sqlitecore::KnownColumns* known) {
  sqlite3_stmt* s = handle_.get();
  rows = sqlitecore::Rows();
  // The first step prepares a kept statement again when the schema changed
  // since it was prepared, so its columns are read only after it.
  bool row = Step();
  try {
    if (known) {
      // The reprepare count rises each time SQLite prepares the statement again after a schema
      // change, so cached names are read again only then.
      const int prepares = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
      if (!known->names || known->prepares != prepares) {
        known->names = ReadColumnNames(s);
        known->prepares = prepares;
      }
      rows.columns = known->names;
    } else {
      rows.columns = ReadColumnNames(s);
    }
    const int columns = static_cast<int>(rows.columns->size());
    // A query with no rows still sets its columns and leaves records empty.
    for (; row; row = Step()) {
      std::vector<SQLValue> record;
      record.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i) record.push_back(Column(i));
      rows.records.push_back(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryException("out of memory reading a query result");
  }
}

void PreparedStatement::ColumnInto(int column, SQLValue& value) const {
  sqlite3_stmt* s = handle_.get();
  // Clearing first lets a reused value carry nothing from the column it held before.
  value.integer = 0;
  value.bytes.clear();
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
      value.kind = SQLValue::Kind::Integer;
      value.integer = sqlite3_column_int64(s, column);
      return;
    case SQLITE_FLOAT: value.kind = SQLValue::Kind::Real; break;
    case SQLITE_TEXT: value.kind = SQLValue::Kind::Text; break;
    case SQLITE_BLOB: value.kind = SQLValue::Kind::Blob; break;
    default: value.kind = SQLValue::Kind::Null; return;
  }
  // Copy the bytes before asking for a number: a conversion may move them.
  const void* bytes =
      value.kind == SQLValue::Kind::Blob ? sqlite3_column_blob(s, column) : sqlite3_column_text(s, column);
  // Asked after the text or blob pointer, so the length matches the form just fetched.
  const int length = sqlite3_column_bytes(s, column);
  if (bytes && length > 0) value.bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
  // A real, or text or blob bytes that may hold a number, also get SQLite's integer conversion: "
  // 42" gives 42; "abc" skips the call and keeps 0.
  if (value.kind == SQLValue::Kind::Real || MayHoldNumber(value.bytes.data(), static_cast<int>(value.bytes.size()))) {
    value.integer = sqlite3_column_int64(s, column);
  }
}

SQLValue PreparedStatement::Column(int column) const {
  SQLValue value;
  ColumnInto(column, value);
  return value;
}

int64_t PreparedStatement::ColumnInt64(int column) const { return sqlite3_column_int64(handle_.get(), column); }

double PreparedStatement::ColumnDouble(int column) const { return sqlite3_column_double(handle_.get(), column); }

bool PreparedStatement::ColumnIsNull(int column) const {
  return sqlite3_column_type(handle_.get(), column) == SQLITE_NULL;
}

// A NULL column gives an empty view; the view points into SQLite's memory for the current row.
std::string_view PreparedStatement::ColumnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), column));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(handle_.get(), column)))
              : std::string_view();
}

sqlitecore::ColumnNames PreparedStatement::ColumnNames() const { return ReadColumnNames(handle_.get()); }

// Bindings are cleared too, so the next run sees NULL in every parameter not bound again; return
// codes are ignored.
void PreparedStatement::Reset() noexcept {
  if (!handle_) return;
  sqlite3_reset(handle_.get());
  sqlite3_clear_bindings(handle_.get());
}
