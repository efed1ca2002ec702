// The cache of prepared statement shapes.
#include "platform/sql/PreparedStatementCache.h"

#include <sqlite3.h>

PreparedStatementCache::Entry* PreparedStatementCache::Get(sqlite3* db, const StatementWithValues& statement) {
  Entry* found = nullptr;
  if (const PinnedShape* pinned = statement.pinned) {
    // Slots come from one process-wide counter, so this vector grows to the highest slot this
    // connection has used, and any slots below it stay empty until first use.
    if (pinned->Slot() >= pinned_.size()) pinned_.resize(pinned->Slot() + 1);
    found = &pinned_[pinned->Slot()];
    if (!found->statement) {
      found->statement = PreparedStatement(db, pinned->Text(), SQLITE_PREPARE_PERSISTENT);
      // An empty statement here means the shape has no statement, such as blank text or a comment;
      // a refused prepare throws instead.
      if (!found->statement) return nullptr;
    }
  } else {
    auto at = statements_.find(statement.shape);
    if (at == statements_.end()) {
      // A full cache drops every unpinned shape at once, finalizing them all; pinned shapes are
      // untouched.
      if (statements_.size() >= kCapacity) statements_.clear();
      PreparedStatement made(db, statement.shape, SQLITE_PREPARE_PERSISTENT);
      if (!made) return nullptr;
      at = statements_.emplace(statement.shape, Entry{std::move(made), {}}).first;
    }
    found = &at->second;
  }
  try {
    found->statement.BindAll(statement.values);
  } catch (...) {
    // Reset unbinds any values already bound, so the kept statement is usable again before the
    // error goes on.
    found->statement.Reset();
    throw;
  }
  return found;
}
