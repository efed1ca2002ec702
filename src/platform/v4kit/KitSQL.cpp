// The kit's SQLite access over the platform's runner.
#include "platform/v4kit/KitSQL.h"

#include <sqlite3.h>

#include "platform/sql/SQLiteRunner.h"

namespace Valentina {

// The message is SQLite's text for code, drawn from db, so a failure while opening can report
// through whatever handle the open left behind.
void ThrowSQLite(sqlite3* db, const std::string& what, int code) {
  sqlitecore::Throw<VException>(code, what + ": " + sqlitecore::Message(code, db));
}

void ThrowSQLite(const SQLiteError& error, const std::string& what) {
  sqlitecore::Throw<VException>(error.ErrorNumber, what + ": " + error.Message);
}

void ThrowIfOutOfMemory(const SQLiteError& error) {
  if (sqlitecore::IsOutOfMemory(error.ErrorNumber)) ThrowSQLite(error, "Cannot run the query");
}

// Only SQL errors come back as false: sqlitecore::Run's SQLiteError is recorded in error when one
// is given, while running out of memory is thrown on.
bool Query(sqlite3* db, PreparedStatementCache* cache, const StatementWithValues& query, sqlitecore::Rows& rows,
           QueryError* error, const SQLOrigin& origin) {
  try {
    if (sqlitecore::Run(db, cache, query, &rows, origin)) return true;
    // Text without a statement.
    if (error) *error = {SQLITE_MISUSE, sqlite3_errmsg(db)};
  } catch (const SQLiteError& e) {
    // Checked before error is filled in, so an out-of-memory failure never reaches the caller as a
    // plain false.
    ThrowIfOutOfMemory(e);
    if (error) *error = {e.ErrorNumber, e.Message};
  }
  return false;
}

bool Query(sqlite3* db, const std::string& sql, sqlitecore::Rows& rows, QueryError* error) {
  // Without a cache the text is prepared afresh on each call, with no bound values, and traced as
  // the kit's own work.
  return Query(db, nullptr, StatementWithValues{sql, {}}, rows, error);
}

void Execute(sqlite3* db, const std::string& sql, const std::string& what) {
  try {
    sqlitecore::Execute(db, sql, kOwnWork);
  } catch (const SQLiteError& e) {
    ThrowSQLite(e, what);
  }
}

sqlitecore::ConnectionHandle OpenFile(const std::string& name, int flags, const char* what, const std::string& path) {
  sqlitecore::ConnectionHandle db;
  const int rc = sqlitecore::Open(name, flags, db);
  if (rc != SQLITE_OK) ThrowSQLite(db.get(), std::string(what) + " " + path, rc);
  // Later failures then carry SQLite's extended codes, such as SQLITE_IOERR_READ rather than plain
  // SQLITE_IOERR.
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

sqlitecore::ConnectionHandle OpenImmutable(const std::string& path) {
  // The immutable=1 parameter is read only because SQLITE_OPEN_URI is set; NOMUTEX drops the
  // connection's own mutex, so it must not be used by two threads at once.
  return OpenFile(sqlitecore::FileURI(path, "immutable=1"),
                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                  "Cannot open the database file", path);
}

int64_t UserVersion(sqlite3* db, const std::string& path) {
  QueryError error;
  sqlitecore::Rows rows;
  if (!Query(db, "PRAGMA user_version", rows, &error)) {
    throw VException("The file " + path + " is not a version-4 database: " + error.message);
  }
  return rows.records.empty() ? 0 : rows.records[0][0].integer;
}

std::string Quoted(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  // Room for the name and two quotes is reserved first, so clippingTable (13 bytes) becomes a
  // 15-byte "clippingTable".
  return quoted.append("\"").append(name).append("\"");
}

}  // namespace Valentina
