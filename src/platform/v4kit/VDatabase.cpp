// The database object over the kit's SQLite access.
#include "platform/v4kit/VDatabase.h"

#include "platform/v4kit/KitSQL.h"
#include "platform/v4kit/Valentina.h"

namespace {

void ApplyCacheSize(sqlite3* db) {
  const int64_t cacheSize = Valentina::CacheSize();
  // Zero or a negative size leaves SQLite's own cache size in place.
  if (cacheSize <= 0) return;
  // A negative cache_size counts kibibytes.
  Valentina::Execute(db, "PRAGMA cache_size=-" + std::to_string(cacheSize / 1024), "Cannot size the cache");
}

}  // namespace

VDatabase::VDatabase(int32_t storageType) : StorageType(storageType) {}

VDatabase::~VDatabase() = default;

void VDatabase::Open(const FolderItemPtr& file) {
  if (!file) throw NilObjectException("No database file given");
  const std::string path = file->NativePath();
  if (!file->Exists()) throw VException("The database file " + path + " does not exist");
  // The copy is private and nothing changes it while it is read, so it is
  // read without locks or looking for journals on every query.
  auto db = Valentina::OpenImmutable(path);
  const int64_t version = Valentina::UserVersion(db.get(), path);
  if (version != 2) {
    throw VException("The file " + path + " is not a converted database (its format is " + std::to_string(version) +
                     ")");
  }
  ApplyCacheSize(db.get());
  // The connection is replaced only after every check has passed, so a failing Open leaves an
  // earlier open connection as it was.
  connection_ = std::make_unique<Valentina::engine::Connection>();
  connection_->db = std::move(db);
}

void VDatabase::Close() { connection_.reset(); }

bool VDatabase::IsOpen() const { return connection_ != nullptr; }

VCursorPtr VDatabase::SqlSelect(const std::string& query, int32_t cursorLocation, int32_t lockType,
                                int32_t direction) {
  // Plain text bypasses the prepared-statement cache, so each call prepares it anew.
  return Select(StatementWithValues{query, {}}, false, CursorOptions{cursorLocation, lockType, direction});
}

VCursorPtr VDatabase::SqlSelect(const StatementWithValues& query, int32_t cursorLocation, int32_t lockType,
                                int32_t direction) {
  return Select(query, true, CursorOptions{cursorLocation, lockType, direction});
}

VCursorPtr VDatabase::Select(const StatementWithValues& query, bool kept, const CursorOptions& cursor) {
  if (!connection_) throw VException("The database is not open");
  PreparedStatementCache* cache = kept ? &connection_->cache : nullptr;
  auto rows = std::make_shared<Valentina::engine::Rows>();
  // The origin holds the address of cursor, which is valid only for the length of this call.
  const SQLOrigin origin{SQLOrigin::Sender::Kit, &cursor};
  // No QueryError is asked for, so an SQL error's details are dropped and only a null cursor is
  // returned.
  if (!Valentina::Query(connection_->db.get(), cache, query, rows->rows, nullptr, origin)) return nullptr;
  // The cursor takes the rows with current at 0, so it stands on the first record.
  return std::make_shared<VCursor>(std::move(rows));
}
