// The cache of prepared statement shapes.
#include "platform/SQLiteStatementCache.h"

#include <sqlite3.h>

namespace sqlite_detail {

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

}  // namespace sqlite_detail

sqlite3_stmt* SQLiteStatementCache::Get(sqlite3* db, const Statement& statement) {
  auto found = statements_.find(statement.shape);
  if (found == statements_.end()) {
    // The cache never evicts a single entry: at 128 entries the whole cache is finalized and
    // refilled from empty.
    if (statements_.size() >= kCapacity) statements_.clear();
    sqlite3_stmt* raw = nullptr;
    // PERSISTENT marks the statement as long-lived; only the first statement of a shape is
    // prepared.
    const int rc = sqlite3_prepare_v3(db, statement.shape.c_str(), static_cast<int>(statement.shape.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    // A shape that fails to prepare is not kept, so each use tries to prepare it again. Finalizing
    // null does nothing.
    if (rc != SQLITE_OK || !raw) {
      sqlite3_finalize(raw);
      return nullptr;
    }
    found = statements_.emplace(statement.shape, decltype(statements_)::mapped_type(raw)).first;
  }
  sqlite3_stmt* prepared = found->second.get();
  // A count mismatch is refused before anything is bound. The statement stays cached for the next
  // use.
  if (sqlite3_bind_parameter_count(prepared) != static_cast<int>(statement.values.size())) return nullptr;
  for (size_t k = 0; k < statement.values.size(); ++k) {
    const int index = static_cast<int>(k) + 1;
    const SQLValue& value = statement.values[k];
    int rc = SQLITE_OK;
    switch (value.kind) {
      case SQLValue::Kind::Null: rc = sqlite3_bind_null(prepared, index); break;
      case SQLValue::Kind::Integer: rc = sqlite3_bind_int64(prepared, index, value.integer); break;
      case SQLValue::Kind::Text:
        // SQLITE_STATIC makes SQLite read the value's own bytes, so statement.values must stay
        // alive until the SQLiteStatementUse reset ends the run.
        rc = sqlite3_bind_text(prepared, index, value.text.data(), static_cast<int>(value.text.size()),
                               SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) {
      // Bindings already made are cleared so the cached statement is left unbound.
      sqlite3_clear_bindings(prepared);
      return nullptr;
    }
  }
  return prepared;
}

SQLiteStatementUse::~SQLiteStatementUse() {
  // The reset ends the current run, and clearing the bindings drops the pointers SQLITE_STATIC
  // left into the caller's values.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

SQLiteStatement::SQLiteStatement(sqlite3* db, const std::string& sql, SQLiteStatementCache* /*cache*/) {
  // Only the first statement of sql is prepared; statement_ stays null for blank text or a failed
  // prepare.
  prepareCode_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
}

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(statement_); }
