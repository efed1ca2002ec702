// The runner of statements and texts, with the trace.
#include "platform/sql/SQLiteRunner.h"

#include <sqlite3.h>

#include "platform/runtime/AtExit.h"

namespace sqlitecore {

namespace {

void Trace(const StatementWithValues& statement, const SQLOrigin& origin) {
  if (Tracing()) TraceSQL(statement.values.empty() ? statement.Shape() : TraceText(statement), origin);
}

void Connected(sqlite3* db) {
  if (!db) throw SQLiteError("not connected", SQLITE_MISUSE);
}

void Step(PreparedStatement& statement, Rows* rows, KnownColumns* known) {
  if (rows) {
    statement.ReadRows(*rows, known);
  } else {
    statement.RunToEnd();
  }
}

// The statement prepared for this run alone, its values bound; none for a
// shape without a statement.
PreparedStatement PreparedOnce(sqlite3* db, const StatementWithValues& statement) {
  PreparedStatement prepared(db, statement.Shape());
  if (prepared) prepared.BindAll(statement.values);
  return prepared;
}

}  // namespace

bool Run(sqlite3* db, PreparedStatementCache* cache, const StatementWithValues& statement, Rows* rows,
         const SQLOrigin& origin) {
  Trace(statement, origin);
  Connected(db);
  if (cache) {
    PreparedStatementCache::Entry* entry = cache->Get(db, statement);
    if (!entry) return false;
    // A kept statement is left reset and unbound, however its run ends.
    AtExit reset([entry] { entry->statement.Reset(); });
    Step(entry->statement, rows, &entry->columns);
    return true;
  }
  PreparedStatement prepared = PreparedOnce(db, statement);
  if (!prepared) return false;
  Step(prepared, rows, nullptr);
  return true;
}

bool Run(sqlite3* db, const StatementWithValues& statement,
         const std::function<bool(const PreparedStatement&)>& eachRow, const SQLOrigin& origin) {
  Trace(statement, origin);
  Connected(db);
  PreparedStatement prepared = PreparedOnce(db, statement);
  if (!prepared) return false;
  while (prepared.Step() && eachRow(prepared)) {
  }
  return true;
}

void Execute(sqlite3* db, std::string_view text, const SQLOrigin& origin) {
  if (Tracing()) TraceSQL(std::string(text), origin);
  Connected(db);
  while (!text.empty()) {
    PreparedStatement statement(db, text, 0, &text);
    if (statement) statement.RunToEnd();
  }
}

}  // namespace sqlitecore
