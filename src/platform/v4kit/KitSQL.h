// What the version-4 kit's files share of SQLite: the rows a cursor reads, an
// open connection with its kept shapes, opening files, running queries and
// texts, and SQLite's failures as the kit reports them. Private to the kit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/PreparedStatement.h"
#include "platform/sql/PreparedStatementCache.h"
#include "platform/v4kit/VException.h"

namespace Valentina {

namespace engine {

// A cursor's view of the rows its query read.
struct Rows {
  sqlitecore::Rows rows;
  size_t current = 0;  // == records.size() when the cursor stands on no record

  const SQLValue& At(int32_t column) const {
    if (current >= rows.records.size()) throw VException("The cursor has no current record");
    return rows.records[current][static_cast<size_t>(column)];
  }
};

struct Connection {
  sqlitecore::ConnectionHandle db;
  // Declared after the connection so that it is finalized first.
  PreparedStatementCache cache;
};

}  // namespace engine

// How the trace sees the kit's own statements: opening, the format check and
// the conversion (a caller's SqlSelect is traced with its cursor options).
inline constexpr SQLOrigin kOwnWork{SQLOrigin::Sender::Platform, nullptr};

// Converts a failing SQLite call on db into the kit's exception.
[[noreturn]] void ThrowSQLite(sqlite3* db, const std::string& what, int code);
// The same for a statement SQLite refused.
[[noreturn]] void ThrowSQLite(const SQLiteError& error, const std::string& what);
// Running out of memory is no SQL error: it raises OutOfMemoryException.
void ThrowIfOutOfMemory(const SQLiteError& error);

// What made a query fail.
struct QueryError {
  int code = 0;
  std::string message;
};

// Runs a query, through the connection's prepared shapes when a cache is
// given; false on an SQL error, with what it was when error is given.
// Running out of memory is no SQL error: it raises OutOfMemoryException; nor
// is a stop on a termination signal: that raises EndException.
bool Query(sqlite3* db, PreparedStatementCache* cache, const StatementWithValues& query, sqlitecore::Rows& rows,
           QueryError* error, const SQLOrigin& origin = kOwnWork);
// Runs a query of the kit's own as written.
bool Query(sqlite3* db, const std::string& sql, sqlitecore::Rows& rows, QueryError* error);

// Runs every statement of the text; VException with what and SQLite's message
// when one fails.
void Execute(sqlite3* db, const std::string& sql, const std::string& what);

// Opens name (a path, or a URI with SQLITE_OPEN_URI); what and path make the message.
sqlitecore::ConnectionHandle OpenFile(const std::string& name, int flags, const char* what, const std::string& path);
// Read-only, and nothing written beside the file: no journal, no WAL index,
// no locks. Right only for a file that nothing changes while it is open.
sqlitecore::ConnectionHandle OpenImmutable(const std::string& path);

// The file's PRAGMA user_version; VException when it cannot be read.
int64_t UserVersion(sqlite3* db, const std::string& path);

// The name between double quotes.
std::string Quoted(std::string_view name);

}  // namespace Valentina
