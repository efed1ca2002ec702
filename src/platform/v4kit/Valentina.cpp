// The version-4 database kit over the SQLite C API.
#include "platform/v4kit/Valentina.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/RegularFile.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/SQLiteStatementCache.h"
#include "platform/v4kit/PrivateFolder.h"
#include "platform/v4kit/V4Schema.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
  SQLiteStatementCache cache;
};

}  // namespace engine

namespace {

using engine::Rows;

int64_t gCacheSize = 0;
bool gEngineAvailable = true;

using v4schema::Kind;

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Byte: return "byte";
    case Kind::Long: return "long";
    case Kind::ULong: return "unsigned long";
    case Kind::DateTime: return "date-time";
    case Kind::Blob: return "BLOB";
  }
  return "";
}

const char* StorageClassName(SQLValue::Kind kind) {
  switch (kind) {
    case SQLValue::Kind::Integer: return "integer";
    case SQLValue::Kind::Real: return "real";
    case SQLValue::Kind::Text: return "text";
    case SQLValue::Kind::Blob: return "BLOB";
    case SQLValue::Kind::Null: break;
  }
  return "NULL";
}

std::optional<sqlitecore::DateTime> ParseDateTime(std::string_view text) {
  return sqlitecore::ParseDateTime(text, sqlitecore::DateTimeForm::Exact);
}

std::string WithArticle(const std::string& word) {
  return (std::string("aeiou").find(word[0]) != std::string::npos ? "an " : "a ") + word;
}

// Empty when the cell holds a value of the kind; otherwise what is wrong with it.
std::string KindError(Kind kind, const SQLValue& cell) {
  auto wrong = [&] {
    return WithArticle(StorageClassName(cell.kind)) + " value where " + WithArticle(KindName(kind)) +
           " value belongs";
  };
  auto range = [&](int64_t low, int64_t high) -> std::string {
    if (cell.kind == SQLValue::Kind::Null) return "";
    if (cell.kind != SQLValue::Kind::Integer) return wrong();
    if (cell.integer < low || cell.integer > high) {
      return "the value " + std::to_string(cell.integer) + ", which is out of range for " + WithArticle(KindName(kind)) + " value";
    }
    return "";
  };
  switch (kind) {
    case Kind::Byte: return range(0, 255);
    case Kind::Long: return range(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case Kind::ULong: return range(0, std::numeric_limits<uint32_t>::max());
    case Kind::DateTime:
      if (cell.kind != SQLValue::Kind::Text) return wrong();
      if (!ParseDateTime(cell.bytes)) return "the text \"" + cell.bytes + "\", which is not a date-time";
      return "";
    case Kind::Blob:
      if (cell.kind == SQLValue::Kind::Integer || cell.kind == SQLValue::Kind::Real) return wrong();
      return "";
  }
  return "";
}

const SQLValue& CheckedCell(const Rows& rows, int32_t column, Kind kind) {
  const SQLValue& cell = rows.At(column);
  std::string error = KindError(kind, cell);
  if (!error.empty()) {
    throw VException("Column " + std::to_string(column + 1) + " (" + (*rows.rows.columns)[static_cast<size_t>(column)] +
                     ") holds " + error);
  }
  return cell;
}

// Converts a failing SQLite call on db into the kit's exception.
[[noreturn]] void ThrowSQLite(sqlite3* db, const std::string& what, int code) {
  sqlitecore::Throw<VException>(code, what + ": " + sqlitecore::Message(code, db));
}

// Runs a query, through the connection's prepared shapes when a cache is
// given; false on an SQL error, with its message when error is given.
// Running out of memory is no SQL error: it raises OutOfMemoryException; nor
// is a stop on a termination signal: that raises EndException.
bool Query(sqlite3* db, SQLiteStatementCache* cache, const Statement& query, sqlitecore::Rows& rows,
           std::string* error) {
  int rc = sqlitecore::Run(db, cache, query, &rows);
  if (rc == SQLITE_DONE) return true;
  if (rc == SQLITE_OK) rc = SQLITE_MISUSE;  // text without a statement
  sqlitecore::QuitIfInterrupted(rc);
  if (sqlitecore::IsOutOfMemory(rc)) ThrowSQLite(db, "Cannot run the query", rc);
  if (error) *error = sqlite3_errmsg(db);
  return false;
}

// Runs a query as written.
bool Query(sqlite3* db, const std::string& sql, sqlitecore::Rows& rows, std::string* error) {
  return Query(db, nullptr, Statement{sql, {}}, rows, error);
}

// Opens name (a path, or a URI with SQLITE_OPEN_URI); what and path make the message.
sqlitecore::ConnectionHandle OpenFile(const std::string& name, int flags, const char* what, const std::string& path) {
  sqlitecore::ConnectionHandle db;
  const int rc = sqlitecore::Open(name, flags, db);
  if (rc != SQLITE_OK) ThrowSQLite(db.get(), std::string(what) + " " + path, rc);
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

// Read-only, and nothing written beside the file: no journal, no WAL index,
// no locks. Right only for a file that nothing changes while it is open.
sqlitecore::ConnectionHandle OpenImmutable(const std::string& path) {
  return OpenFile(sqlitecore::FileURI(path, "immutable=1"),
                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                  "Cannot open the database file", path);
}

void Execute(sqlite3* db, const std::string& sql, const std::string& what) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    sqlitecore::Throw<VException>(rc, what + ": " + text);
  }
}

int64_t UserVersion(sqlite3* db, const std::string& path) {
  std::string error;
  sqlitecore::Rows rows;
  if (!Query(db, "PRAGMA user_version", rows, &error)) {
    throw VException("The file " + path + " is not a version-4 database: " + error);
  }
  return rows.records.empty() ? 0 : rows.records[0][0].integer;
}

void ApplyCacheSize(sqlite3* db) {
  if (gCacheSize <= 0) return;
  // A negative cache_size counts kibibytes.
  Execute(db, "PRAGMA cache_size=-" + std::to_string(gCacheSize / 1024), "Cannot size the cache");
}

std::string Quoted(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  return quoted.append("\"").append(name).append("\"");
}

// Refuses a name that is not a table of stored rows: a view, or a virtual
// table, under it can compute rows without end.
void CheckStoredTable(sqlite3* db, const std::string& name) {
  std::string error;
  sqlitecore::Rows rows;
  if (!Query(db,
             "SELECT type, sql LIKE 'CREATE VIRTUAL %' FROM sqlite_master WHERE type IN ('table', 'view') AND "
             "name = '" + name + "' COLLATE NOCASE",
             rows, &error)) {
    throw VException("Cannot read the schema: " + error, sqlite3_errcode(db));
  }
  if (rows.records.empty()) throw VException("The database has no table " + name);
  const std::vector<SQLValue>& entry = rows.records[0];
  if (entry[0].bytes == "view") throw VException("The database's " + name + " is a view, not a table");
  if (entry[1].integer != 0) throw VException("The database's " + name + " is a virtual table, not a table");
}

// A cell as KindError reads it, into the room the cell already has. A BLOB
// column is selected as typeof() of it, which names its storage class, so
// its data is never read.
void ReadForCheck(sqlite3_stmt* statement, int column, Kind kind, SQLValue& cell) {
  if (kind != Kind::Blob) {
    sqlitecore::ReadValueInto(statement, column, cell);
    return;
  }
  const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const std::string_view storage = name ? name : "";
  cell.kind = storage == "integer" ? SQLValue::Kind::Integer
              : storage == "real"  ? SQLValue::Kind::Real
              : storage == "null"  ? SQLValue::Kind::Null
                                   : SQLValue::Kind::Blob;
}

// Every value must be of its column's kind; the first record in the table's
// order that holds another is refused, with its first such column. The rows
// are stepped through one at a time, so no table is held in memory, and a
// BLOB column is read by its storage class alone, so large data is not read.
void CheckKinds(sqlite3* db, const v4schema::Table& table) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const v4schema::Column& column = table.columns[i];
    if (i > 0) sql += ", ";
    sql += column.kind == Kind::Blob ? "typeof(" + Quoted(column.name) + ")" : Quoted(column.name);
  }
  sql += " FROM " + std::string(table.name);
  // As a failed query says it (see Query).
  auto fail = [&](int rc) {
    sqlitecore::QuitIfInterrupted(rc);
    if (sqlitecore::IsOutOfMemory(rc)) ThrowSQLite(db, "Cannot run the query", rc);
    throw VException("Cannot read the table " + std::string(table.name) + ": " + sqlite3_errmsg(db));
  };
  sqlitecore::StatementHandle statement;
  int rc = sqlitecore::Prepare(db, sql, statement);
  if (rc != SQLITE_OK) fail(rc);
  const int columns = static_cast<int>(table.columns.size());
  std::vector<SQLValue> cells(table.columns.size());
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      const v4schema::Column& column = table.columns[static_cast<size_t>(i)];
      SQLValue& cell = cells[static_cast<size_t>(i)];
      ReadForCheck(statement.get(), i, column.kind, cell);
      const std::string problem = KindError(column.kind, cell);
      if (!problem.empty()) {
        throw VException(std::string(table.name) + "." + std::string(column.name) + " of record " +
                         std::to_string(sqlitecore::ReadValue(statement.get(), 0).integer) + " holds " + problem);
      }
    }
  }
  if (rc != SQLITE_DONE) fail(rc);
}

// Every clipping of a stored set must sit in a bin of its own (position 1 or
// more): one outside the bins, or a second one in a bin, has no place in the
// set and would be left out of it. Clippings of no stored set belong to no
// set and are not read anyway. Empty when the bins are sound; otherwise what
// is wrong with the first such clipping, in the order of sets and bins. The
// rows are stepped through, and the sort keeps its data in memory, as the
// conversion does: none of it lands in a file of the shared temporary folder.
std::string BinError(sqlite3* db) {
  Execute(db, "PRAGMA temp_store=MEMORY", "Cannot read the table clippingTable");
  auto fail = [&](int rc) {
    sqlitecore::QuitIfInterrupted(rc);
    if (sqlitecore::IsOutOfMemory(rc)) ThrowSQLite(db, "Cannot run the query", rc);
    throw VException(std::string("Cannot read the table clippingTable: ") + sqlite3_errmsg(db));
  };
  sqlitecore::StatementHandle statement;
  int rc = sqlitecore::Prepare(db,
                               "SELECT clippingSetPointer, \"position\", RecID FROM clippingTable WHERE "
                               "clippingSetPointer IN (SELECT RecID FROM clippingSetTable) "
                               "ORDER BY clippingSetPointer, \"position\", RecID",
                               statement);
  if (rc != SQLITE_OK) fail(rc);
  sqlite3_stmt* row = statement.get();
  bool first = true;
  int64_t lastSet = 0;
  int64_t lastPosition = 0;
  int64_t lastRecord = 0;
  while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
    const int64_t set = sqlite3_column_int64(row, 0);
    const int64_t position = sqlite3_column_int64(row, 1);
    const int64_t record = sqlite3_column_int64(row, 2);
    const std::string clipping = "clipping record " + std::to_string(record) + " of set record " + std::to_string(set);
    if (sqlite3_column_type(row, 1) == SQLITE_NULL) return clipping + " has no position";
    if (position < 1) return clipping + " lies outside the bins, at position " + std::to_string(position);
    if (!first && set == lastSet && position == lastPosition) {
      return clipping + " shares bin " + std::to_string(position) + " with clipping record " + std::to_string(lastRecord);
    }
    first = false;
    lastSet = set;
    lastPosition = position;
    lastRecord = record;
  }
  if (rc != SQLITE_DONE) fail(rc);
  return "";
}

// Refuses a file that is not a sound format-1 database, with the reason.
void CheckFormat1(sqlite3* db, const std::string& path) {
  std::string error;
  sqlitecore::Rows check;
  if (!Query(db, "PRAGMA quick_check", check, &error)) {
    const int code = sqlite3_errcode(db);
    if ((code & 0xff) == SQLITE_CORRUPT) throw VException("The database file " + path + " is damaged: " + error, code);
    throw VException("The file " + path + " is not a version-4 database: " + error, code);
  }
  if (check.records.empty() || check.records[0][0].bytes != "ok") {
    const std::string first = check.records.empty() ? "no answer" : check.records[0][0].bytes;
    throw VException("The database file " + path + " is damaged: " + first);
  }
  const int64_t version = UserVersion(db, path);
  if (version != 1) {
    throw VException("The file " + path + " is not a format-1 version-4 database (its format is " +
                     std::to_string(version) + ")");
  }
  for (const v4schema::Table& table : v4schema::kTables) {
    const std::string name(table.name);
    CheckStoredTable(db, name);
    sqlitecore::Rows info;
    if (!Query(db, "PRAGMA table_info(" + Quoted(name) + ")", info, &error) || info.records.empty()) {
      throw VException("The database has no table " + name);
    }
    for (const v4schema::Column& column : table.columns) {
      bool found = false;
      for (const auto& record : info.records) found = found || record[1].bytes == column.name;
      if (!found) {
        throw VException("The table " + name + " has no column " + std::string(column.name));
      }
    }
  }
  for (const v4schema::Table& table : v4schema::kTables) CheckKinds(db, table);
  const std::string bins = BinError(db);
  if (!bins.empty()) throw VException("The database file " + path + " is damaged: " + bins);
}

// Whether a side file of SQLite's beside the old file holds anything.
bool HasSideFile(const std::string& path) {
  struct stat side {};
  return ::stat(path.c_str(), &side) == 0 && S_ISREG(side.st_mode) && side.st_size > 0;
}

// The old file as SQLite should read it. Normally the file itself, immutable.
// A WAL file left beside it holds committed changes, and a rollback journal
// the pages that undo a write cut short; an immutable read would miss either.
// Then the file and its side files are copied into a private folder and opened
// there normally, so SQLite completes or rolls back what they hold; a side
// file that cannot be taken along or played fails the read, never the
// half-written pages.
class OldDatabase {
 public:
  explicit OldDatabase(const std::string& path) {
    std::vector<std::string> sides;
    for (const char* suffix : {"-wal", "-journal"}) {
      if (HasSideFile(path + suffix)) sides.push_back(suffix);
    }
    if (sides.empty()) {
      db_ = OpenImmutable(path);
      return;
    }
    folder_ = std::make_unique<PrivateFolder>();
    const std::filesystem::path copy = *folder_ / "old";
    std::error_code ec;
    std::filesystem::copy_file(path, copy, ec);
    for (const std::string& suffix : sides) {
      if (!ec) std::filesystem::copy_file(path + suffix, copy.string() + suffix, ec);
    }
    if (ec) ThrowErrno("Cannot copy the database file " + path, ec.value());
    db_ = OpenFile(copy.string(), SQLITE_OPEN_READWRITE, "Cannot open the database file", path);
  }
  OldDatabase(const OldDatabase&) = delete;
  OldDatabase& operator=(const OldDatabase&) = delete;

  sqlite3* get() const { return db_.get(); }

 private:
  std::unique_ptr<PrivateFolder> folder_;  // declared first: the connection closes before it goes
  sqlitecore::ConnectionHandle db_;
};

// The copy's name: whatever stands there is removed first, and the finished
// copy is put there only while the name is still free, never through a link,
// so that nobody else can own, read or have planted it, and no other name
// appears beside it, even for a moment. Whatever cannot be removed there makes
// this fail.
class ConvertedCopy {
 public:
  explicit ConvertedCopy(const std::string& path) : path_(path) {
    std::remove(path.c_str());
    struct stat left {};
    if (::lstat(path.c_str(), &left) == 0) ThrowErrno("Cannot create the converted database " + path, EEXIST);
  }

  // Puts the finished file at from (our own, in a private folder) at the
  // name: moved there within one file system, so the temporary folder never
  // holds it twice; copied when the name is on another one. Not durable: a
  // copy cut short is made again.
  void Take(const std::string& from) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL: a file system that cannot refuse to replace in a rename.
    if (errno != EXDEV && errno != EINVAL) ThrowErrno("Cannot create the converted database " + path_, errno);
    std::unique_ptr<NewFile> file;
    try {
      file = std::make_unique<NewFile>(path_, 0600, NewFile::Placement::AtFreeName, NewFile::Durability::None);
    } catch (const IOException& e) {
      ThrowErrno("Cannot create the converted database " + path_, e.ErrorNumber);
    }
    Fill(file->Fd(), from);
    try {
      file->Commit();
    } catch (const IOException& e) {
      ThrowErrno("Cannot write the converted database " + path_, e.ErrorNumber);
    }
  }

 private:
  // Writes the bytes of the file at from into to.
  void Fill(int to, const std::string& from) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) ThrowErrno("Cannot write the converted database " + path_, errno);
    std::vector<char> buffer(1 << 16);
    int error = 0;
    for (;;) {
      const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error = got < 0 ? errno : 0;
        break;
      }
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
          error = put < 0 ? errno : EIO;
          break;
        }
        done += put;
      }
      if (error != 0) break;
    }
    if (error != 0) ThrowErrno("Cannot write the converted database " + path_, error);
  }

  std::string path_;
};

// A backup takes the source's header along, and a WAL-mode one makes the copy
// look for a WAL of its own beside it: mark it a plain rollback-journal
// database (header bytes 18 and 19). Only while no connection has the file
// open.
void MarkRollbackJournal(int fd, const std::string& path) {
  static const unsigned char kVersions[2] = {1, 1};
  const ssize_t n = ::pwrite(fd, kVersions, sizeof kVersions, 18);
  if (n != static_cast<ssize_t>(sizeof kVersions)) {
    ThrowErrno("Cannot write the converted database " + path, n < 0 ? errno : EIO);
  }
}

// The copy as SQLite writes it: no journal, temporary data in memory, so
// nothing of SQLite's takes room in the temporary folder beside it; no syncs
// either, as a copy cut short is removed anyway.
sqlitecore::ConnectionHandle OpenCopy(const std::string& name, const std::string& path) {
  auto db = OpenFile(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, "Cannot convert into", path);
  Execute(db.get(), "PRAGMA journal_mode=OFF;PRAGMA temp_store=MEMORY;PRAGMA synchronous=OFF",
          "Cannot convert into " + path);
  return db;
}

// Closes the connection, with the error of a write it still had to make.
void CloseCopy(sqlitecore::ConnectionHandle& db, const std::string& path) {
  const int rc = sqlite3_close(db.get());
  if (rc != SQLITE_OK) ThrowSQLite(db.get(), "Cannot convert into " + path, rc);
  db.release();
}

}  // namespace

int32_t DebugLevel = 0;

void Init(int64_t cacheSize) {
  if (!gEngineAvailable || sqlitecore::Initialize() != SQLITE_OK || cacheSize <= 0) {
    gCacheSize = 0;
    return;
  }
  gCacheSize = cacheSize;
}

int64_t CacheSize() { return gCacheSize; }

bool SetEngineAvailable(bool available) {
  if (!available) gCacheSize = 0;
  return std::exchange(gEngineAvailable, available);
}

void Convert_1_2(const FolderItemPtr& inOldDb_Version1, const FolderItemPtr& inNewDb_Version2, bool inLoadRecords,
                 const std::string& /*inDb1Key*/, const std::string& /*inStructureDb1Key*/,
                 int32_t /*inNewSegmentSize*/) {
  if (!inOldDb_Version1 || !inNewDb_Version2) throw NilObjectException("No database file given");
  // What killed runs left in the temporary folder are copies of the user's clippings.
  RemoveAbandonedFolders();
  const std::string oldPath = inOldDb_Version1->NativePath();
  const std::string newPath = inNewDb_Version2->NativePath();

  struct stat info {};
  if (::stat(oldPath.c_str(), &info) != 0) throw VException("The database file " + oldPath + " does not exist");
  if (!S_ISREG(info.st_mode)) throw VException("The database file " + oldPath + " is not a file");
  if (info.st_size == 0) throw VException("The database file " + oldPath + " is empty");
  std::error_code ec;
  if (std::filesystem::equivalent(oldPath, newPath, ec)) {
    throw VException("The converted database cannot replace the database file " + oldPath);
  }

  // Only the live content, rebuilt page by page through SQLite's caches: the
  // copy's size follows the rows, not the free pages of the old file, and
  // memory stays bounded whatever the file's size. VACUUM INTO writes a
  // journal beside its output, so it writes into a private folder (temporary
  // data in memory), and the finished copy moves to its name from there.
  std::optional<ConvertedCopy> file;
  std::optional<PrivateFolder> folder;
  std::filesystem::path live;
  UniqueFd liveFd;
  {
    // Read-only, and nothing made beside it: the old file is the user's only copy.
    OldDatabase source(oldPath);
    CheckFormat1(source.get(), oldPath);

    file.emplace(newPath);
    folder.emplace();
    live = *folder / "live";
    // Made here, private, and empty, as VACUUM INTO requires.
    liveFd.Reset(::open(live.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!liveFd) ThrowErrno("Cannot convert into " + newPath, errno);
    Execute(source.get(), "PRAGMA temp_store=MEMORY", "Cannot convert into " + newPath);
    sqlitecore::StatementHandle vacuum;
    const SQLValue into = SQLValue::Text(live.string());
    int rc = sqlitecore::Prepare(source.get(), "VACUUM INTO ?", vacuum);
    if (rc == SQLITE_OK) rc = sqlitecore::Bind(vacuum.get(), 1, into);
    if (rc == SQLITE_OK) rc = sqlite3_step(vacuum.get());
    if (rc != SQLITE_DONE) ThrowSQLite(source.get(), "Cannot convert into " + newPath, rc);
  }  // a copy of the old file, where one was made, goes before the copy grows
  MarkRollbackJournal(liveFd.Get(), newPath);
  // Closed before SQLite opens the file: closing it later would drop SQLite's locks.
  liveFd.Reset();

  auto target = OpenCopy(live.string(), newPath);
  std::string sql = "BEGIN;";
  if (!inLoadRecords) {
    for (const v4schema::Table& table : v4schema::kTables) sql += "DELETE FROM " + std::string(table.name) + ";";
  }
  // Clippings are looked up by set and position and flavors by clipping;
  // without these every look-up would scan a whole table. The set table
  // gets none: an unsorted query over it must keep giving record order.
  sql +=
      "CREATE INDEX IF NOT EXISTS kepla_clipping_set ON clippingTable(clippingSetPointer, \"position\");"
      "CREATE INDEX IF NOT EXISTS kepla_flavor_clipping ON clippingFlavorTable(clippingPointer, \"position\");"
      // With the tables' real sizes the planner walks the few sets and
      // looks clippings up, instead of walking every clipping per look-up.
      "ANALYZE;"
      "PRAGMA user_version=2;"
      "COMMIT;";
  Execute(target.get(), sql, "Cannot convert into " + newPath);
  CloseCopy(target, newPath);
  file->Take(live.string());
}

}  // namespace Valentina

// Field values.

int32_t VByte::Value() const {
  return static_cast<int32_t>(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Byte).integer);
}

int32_t VLong::Value() const {
  return static_cast<int32_t>(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Long).integer);
}

int32_t VULong::Value() const {
  const auto value = static_cast<uint32_t>(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::ULong).integer);
  return static_cast<int32_t>(value);
}

int32_t VDateTime::Part(int index) const {
  // A record's six parts are read one by one: its text is parsed once.
  if (parsedRecord_ != rows_->current) {
    const auto& cell = rows_->At(column_);
    auto parsed = cell.kind == SQLValue::Kind::Text ? Valentina::ParseDateTime(cell.bytes) : std::nullopt;
    if (!parsed) Valentina::CheckedCell(*rows_, column_, Valentina::Kind::DateTime);  // raises what is wrong
    parsed_ = *parsed;
    parsedRecord_ = rows_->current;
  }
  const sqlitecore::DateTime& t = parsed_;
  const int32_t parts[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  return parts[index];
}

int32_t VDateTime::Year() const { return Part(0); }
int32_t VDateTime::Month() const { return Part(1); }
int32_t VDateTime::Day() const { return Part(2); }
int32_t VDateTime::Hour() const { return Part(3); }
int32_t VDateTime::Minute() const { return Part(4); }
int32_t VDateTime::Second() const { return Part(5); }

String VBLOB::ReadRawData() const {
  return String(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Blob).bytes);
}

std::string VBLOB::TakeRawData() {
  Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Blob);
  std::string& bytes = cells_->rows.records[cells_->current][static_cast<size_t>(column_)].bytes;
  return std::exchange(bytes, std::string());
}

// Cursors.

VCursor::VCursor(std::shared_ptr<Valentina::engine::Rows> rows) : rows_(std::move(rows)) {}

bool VCursor::FirstRecord() {
  rows_->current = 0;
  return !rows_->rows.records.empty();
}

bool VCursor::NextRecord() {
  if (rows_->current < rows_->rows.records.size()) ++rows_->current;
  return rows_->current < rows_->rows.records.size();
}

int32_t VCursor::RecordCount() const { return static_cast<int32_t>(rows_->rows.records.size()); }

int32_t VCursor::FieldCount() const { return static_cast<int32_t>(rows_->rows.columns->size()); }

namespace {
template <typename Field>
std::shared_ptr<Field> MakeField(const std::shared_ptr<Valentina::engine::Rows>& rows, int32_t column) {
  if (column < 1 || column > static_cast<int32_t>(rows->rows.columns->size())) return nullptr;
  return std::make_shared<Field>(rows, column - 1);
}
}  // namespace

VBytePtr VCursor::ByteField(int32_t column) const { return MakeField<VByte>(rows_, column); }
VLongPtr VCursor::LongField(int32_t column) const { return MakeField<VLong>(rows_, column); }
VULongPtr VCursor::ULongField(int32_t column) const { return MakeField<VULong>(rows_, column); }
VDateTimePtr VCursor::DateTimeField(int32_t column) const { return MakeField<VDateTime>(rows_, column); }
VBLOBPtr VCursor::BlobField(int32_t column) const { return MakeField<VBLOB>(rows_, column); }

// Databases.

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
  Valentina::ApplyCacheSize(db.get());
  connection_ = std::make_unique<Valentina::engine::Connection>();
  connection_->db = std::move(db);
}

void VDatabase::Close() { connection_.reset(); }

bool VDatabase::IsOpen() const { return connection_ != nullptr; }

VCursorPtr VDatabase::SqlSelect(const std::string& query, int32_t cursorLocation, int32_t lockType,
                                int32_t direction) {
  if (Tracing()) {
    const CursorOptions cursor{cursorLocation, lockType, direction};
    TraceSQL(query, &cursor);
  }
  if (!connection_) throw VException("The database is not open");
  auto rows = std::make_shared<Valentina::engine::Rows>();
  if (!Valentina::Query(connection_->db.get(), query, rows->rows, nullptr)) return nullptr;
  return std::make_shared<VCursor>(std::move(rows));
}

VCursorPtr VDatabase::SqlSelect(const Statement& query, int32_t cursorLocation, int32_t lockType,
                                int32_t direction) {
  if (Tracing()) {
    const CursorOptions cursor{cursorLocation, lockType, direction};
    TraceSQL(TraceText(query), &cursor);
  }
  if (!connection_) throw VException("The database is not open");
  auto rows = std::make_shared<Valentina::engine::Rows>();
  if (!Valentina::Query(connection_->db.get(), &connection_->cache, query, rows->rows, nullptr)) return nullptr;
  return std::make_shared<VCursor>(std::move(rows));
}
