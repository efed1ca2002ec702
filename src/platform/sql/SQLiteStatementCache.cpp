// The cache of prepared statement shapes.
#include "platform/sql/SQLiteStatementCache.h"

#include <sqlite3.h>

sqlite3_stmt* SQLiteStatementCache::Get(sqlite3* db, const Statement& statement) {
  auto found = statements_.find(statement.shape);
  if (found == statements_.end()) {
    if (statements_.size() >= kCapacity) statements_.clear();
    sqlitecore::StatementHandle prepared;
    const int rc = sqlitecore::Prepare(db, statement.shape, prepared, SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK || !prepared) return nullptr;
    found = statements_.emplace(statement.shape, std::move(prepared)).first;
  }
  sqlite3_stmt* prepared = found->second.get();
  if (sqlite3_bind_parameter_count(prepared) != static_cast<int>(statement.values.size())) return nullptr;
  for (size_t k = 0; k < statement.values.size(); ++k) {
    if (sqlitecore::Bind(prepared, static_cast<int>(k) + 1, statement.values[k]) != SQLITE_OK) {
      sqlite3_clear_bindings(prepared);
      return nullptr;
    }
  }
  return prepared;
}

SQLiteStatementUse::~SQLiteStatementUse() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}
