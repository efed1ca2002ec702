// The one way SQL runs on the platform's SQLite connections: a statement
// shape with its values, or a text of statements, each traced before it runs.
#pragma once

#include <functional>
#include <string_view>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/PreparedStatement.h"
#include "platform/sql/PreparedStatementCache.h"

namespace sqlitecore {

// Runs the statement with its values bound: through the cache's prepared
// shape when a cache is given, else prepared for this run alone (either way
// the shape's first statement). With rows every row is read into them;
// without, the rows are stepped over. False, with nothing run, for a shape
// without a statement. SQLiteError when SQLite refuses the prepare, a bind or
// a step (db none: "not connected"); OutOfMemoryException when reading runs
// out of memory; EndException for a statement a termination signal stopped.
bool Run(sqlite3* db, PreparedStatementCache* cache, const StatementWithValues& statement, Rows* rows,
         const SQLOrigin& origin);

// Runs the statement with its values bound, prepared for this run alone, and
// hands each row to eachRow as it comes, so no row is held; eachRow gives
// false to stop early. False, with nothing run, for a shape without a
// statement. Raises as Run does, and passes on what eachRow raises.
bool Run(sqlite3* db, const StatementWithValues& statement,
         const std::function<bool(const PreparedStatement&)>& eachRow, const SQLOrigin& origin);

// Runs every statement of the text in turn, stepping over any rows, up to the
// first that fails (SQLiteError, or as Run says); blank text and comments run
// nothing. The trace sees the text once, whole.
void Execute(sqlite3* db, std::string_view text, const SQLOrigin& origin);

}  // namespace sqlitecore
