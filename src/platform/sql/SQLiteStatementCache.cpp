// The cache of prepared statement shapes.
#include "platform/sql/SQLiteStatementCache.h"

#include <sqlite3.h>

namespace {

int PrepareKept(sqlite3* db, const std::string& shape, SQLiteStatementCache::Entry& entry) {
  return sqlitecore::Prepare(db, shape, entry.statement, SQLITE_PREPARE_PERSISTENT);
}

}  // namespace

int SQLiteStatementCache::Get(sqlite3* db, const Statement& statement, Entry*& entry) {
  entry = nullptr;
  Entry* found = nullptr;
  // A pinned shape lives in its own slot, and the vector grows on first use of a slot. A slot
  // whose prepare failed stays empty, so the next Get prepares it again.
  if (const PinnedShape* pinned = statement.pinned) {
    if (pinned->Slot() >= pinned_.size()) pinned_.resize(pinned->Slot() + 1);
    found = &pinned_[pinned->Slot()];
    if (!found->statement) {
      const int rc = PrepareKept(db, pinned->Text(), *found);
      // SQLITE_OK with no statement is the shape without a statement, so it returns SQLITE_OK with
      // entry still none.
      if (rc != SQLITE_OK || !found->statement) return rc;
    }
  } else {
    auto at = statements_.find(statement.shape);
    if (at == statements_.end()) {
      // A full map is emptied all at once and not one entry at a time. With 128 shapes kept, the
      // 129th leaves a map holding only itself.
      if (statements_.size() >= kCapacity) statements_.clear();
      Entry made;
      const int rc = PrepareKept(db, statement.shape, made);
      // Nothing is stored for a failed or empty prepare, so a later Get prepares that shape again.
      if (rc != SQLITE_OK || !made.statement) return rc;
      at = statements_.emplace(statement.shape, std::move(made)).first;
    }
    found = &at->second;
  }
  sqlite3_stmt* cached = found->statement.get();
  // SQLite parameters are numbered from 1, so values[k] goes to parameter k + 1.
  for (size_t k = 0; k < statement.values.size(); ++k) {
    const int rc = sqlitecore::Bind(cached, static_cast<int>(k) + 1, statement.values[k]);
    if (rc != SQLITE_OK) {
      // Clears the values already bound so that the kept statement is not left half bound. The
      // caller gets no entry.
      sqlite3_clear_bindings(cached);
      return rc;
    }
  }
  // The entry is set only after every bind succeeded.
  entry = found;
  return SQLITE_OK;
}

// The reset does not drop bindings in SQLite, so both calls are needed for the next Get to start
// clean.
SQLiteStatementUse::~SQLiteStatementUse() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

namespace sqlitecore {

namespace {

// Without rows, it steps until the result is not SQLITE_ROW. It gives SQLITE_DONE, or the code of
// the failing step.
int Step(sqlite3_stmt* statement, Rows* rows, KnownColumns* known) {
  if (rows) return ReadRows(statement, *rows, known);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  return rc;
}

}  // namespace

int Run(sqlite3* db, SQLiteStatementCache* cache, const Statement& statement, Rows* rows) {
  if (cache) {
    SQLiteStatementCache::Entry* entry = nullptr;
    const int rc = cache->Get(db, statement, entry);
    if (rc != SQLITE_OK || !entry) return rc;
    // The use is made before Step, so the reset runs after Step returns and also when ReadRows
    // throws.
    SQLiteStatementUse use(entry->statement.get());
    return Step(entry->statement.get(), rows, &entry->columns);
  }
  // The statement prepared here lives only for this call, so it needs no reset or unbinding.
  StatementHandle prepared;
  int rc = Prepare(db, statement.Shape(), prepared);
  if (rc != SQLITE_OK || !prepared) return rc;
  for (size_t k = 0; k < statement.values.size(); ++k) {
    rc = Bind(prepared.get(), static_cast<int>(k) + 1, statement.values[k]);
    // A failed bind returns its code at once, before any step.
    if (rc != SQLITE_OK) return rc;
  }
  return Step(prepared.get(), rows, nullptr);
}

}  // namespace sqlitecore
