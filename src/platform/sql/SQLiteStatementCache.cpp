// The cache of prepared statement shapes.
#include "platform/sql/SQLiteStatementCache.h"

#include <sqlite3.h>

int SQLiteStatementCache::Get(sqlite3* db, const Statement& statement, sqlite3_stmt*& prepared) {
  prepared = nullptr;
  auto found = statements_.find(statement.shape);
  if (found == statements_.end()) {
    if (statements_.size() >= kCapacity) statements_.clear();
    sqlitecore::StatementHandle handle;
    const int rc = sqlitecore::Prepare(db, statement.shape, handle, SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK || !handle) return rc;
    found = statements_.emplace(statement.shape, std::move(handle)).first;
  }
  sqlite3_stmt* cached = found->second.get();
  for (size_t k = 0; k < statement.values.size(); ++k) {
    const int rc = sqlitecore::Bind(cached, static_cast<int>(k) + 1, statement.values[k]);
    if (rc != SQLITE_OK) {
      sqlite3_clear_bindings(cached);
      return rc;
    }
  }
  prepared = cached;
  return SQLITE_OK;
}

SQLiteStatementUse::~SQLiteStatementUse() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

namespace sqlitecore {

namespace {

int Step(sqlite3_stmt* statement, Rows* rows) {
  if (rows) return ReadRows(statement, *rows);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  return rc;
}

}  // namespace

int Run(sqlite3* db, SQLiteStatementCache* cache, const Statement& statement, Rows* rows) {
  if (cache) {
    sqlite3_stmt* cached = nullptr;
    const int rc = cache->Get(db, statement, cached);
    if (rc != SQLITE_OK || !cached) return rc;
    SQLiteStatementUse use(cached);
    return Step(cached, rows);
  }
  StatementHandle prepared;
  int rc = Prepare(db, statement.shape, prepared);
  if (rc != SQLITE_OK || !prepared) return rc;
  for (size_t k = 0; k < statement.values.size(); ++k) {
    rc = Bind(prepared.get(), static_cast<int>(k) + 1, statement.values[k]);
    if (rc != SQLITE_OK) return rc;
  }
  return Step(prepared.get(), rows);
}

}  // namespace sqlitecore
