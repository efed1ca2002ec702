// The version-4 database kit over the SQLite C API.
#include "platform/Valentina.h"

#include "platform/SQLiteStatementCache.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace Valentina {

namespace detail {

// One stored value: NULL, integer, real, or bytes (text or BLOB).
struct Cell {
  // Holds an SQLITE_* type code; Query fills only the member that matches it.
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> records;
  size_t current = 0;  // == records.size() when the cursor stands on no record

  const Cell& At(int32_t column) const {
    if (current >= records.size()) throw VException("The cursor has no current record");
    // column is not range-checked here; callers reach this through MakeField's 1-based check.
    return records[current][static_cast<size_t>(column)];
  }
};

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct Connection {
  std::unique_ptr<sqlite3, ConnectionCloser> db;
  // Declared after the connection so that it is finalized first.
  SQLiteStatementCache cache;
};

}  // namespace detail

namespace {

using detail::Cell;
using detail::Connection;
using detail::Rows;
using detail::StatementHandle;

// Cache size in bytes for databases opened after it is set; 0 leaves SQLite's default.
int64_t gCacheSize = 0;
// Cleared by SetEngineAvailable(false); while it is false, Init keeps the cache size at 0.
bool gEngineAvailable = true;
// When set, it is called with each SqlSelect query and its options.
QueryObserver gQueryObserver;

enum class Kind { Byte, Long, ULong, DateTime, Blob };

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

const char* StorageClassName(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

// The six parts of "YYYY-MM-DD HH:MM:SS", optionally followed by "." and digits.
std::optional<std::array<int32_t, 6>> ParseDateTime(const std::string& text) {
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  const size_t n = sizeof(kShape) - 1;
  if (text.size() < n) return std::nullopt;
  // Each 'd' must be a digit and every other character must match exactly. Only the shape is
  // checked, so a month of 13 passes.
  for (size_t i = 0; i < n; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  if (text.size() > n) {
    // A fraction needs at least one digit after the '.', and it is checked but not returned.
    if (text[n] != '.' || text.size() == n + 1) return std::nullopt;
    for (size_t i = n + 1; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
  }
  // stoi cannot fail here because each part is only digits. For example, "2004-03-17 09:05:00.25"
  // gives {2004, 3, 17, 9, 5, 0}.
  auto number = [&](size_t at, size_t len) { return static_cast<int32_t>(std::stoi(text.substr(at, len))); };
  return std::array<int32_t, 6>{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
}

std::string WithArticle(const std::string& word) {
  // The article depends on a lowercase first vowel: "integer" and "unsigned long" get "an", while
  // "BLOB" gets "a".
  return (std::string("aeiou").find(word[0]) != std::string::npos ? "an " : "a ") + word;
}

// Empty when the cell holds a value of the kind; otherwise what is wrong with it.
std::string KindError(Kind kind, const Cell& cell) {
  // For example: "a real value where a long value belongs".
  auto wrong = [&] {
    return WithArticle(StorageClassName(cell.type)) + " value where " + WithArticle(KindName(kind)) +
           " value belongs";
  };
  auto range = [&](int64_t low, int64_t high) -> std::string {
    // Every integer kind accepts NULL; any other non-integer storage class is the wrong kind.
    if (cell.type == SQLITE_NULL) return "";
    if (cell.type != SQLITE_INTEGER) return wrong();
    // For example, 300 in a byte column gives "the value 300, which is out of range for a byte
    // value".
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
      // A date-time must be text in the ParseDateTime shape, so NULL is rejected too.
      if (cell.type != SQLITE_TEXT) return wrong();
      if (!ParseDateTime(cell.bytes)) return "the text \"" + cell.bytes + "\", which is not a date-time";
      return "";
    case Kind::Blob:
      // BLOB columns accept NULL, text or BLOB.
      if (cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT) return wrong();
      return "";
  }
  return "";
}

const Cell& CheckedCell(const Rows& rows, int32_t column, Kind kind) {
  // Throws when the cursor has no record or the cell is of the wrong kind. The message counts
  // columns from 1, for example "Column 3 (position) holds a real value where a long value
  // belongs".
  const Cell& cell = rows.At(column);
  std::string error = KindError(kind, cell);
  if (!error.empty()) {
    throw VException("Column " + std::to_string(column + 1) + " (" + rows.columns[static_cast<size_t>(column)] +
                     ") holds " + error);
  }
  return cell;
}

// Converts a failing SQLite call on db into a VException.
[[noreturn]] void ThrowSQLite(sqlite3* db, const std::string& what, int code) {
  // The connection's own message is preferred; without a connection, the generic text for code is
  // used.
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw VException(what + ": " + detail, code);
}

// Runs a query through the cache when one is given; the reader's queries
// differ only in their values.
std::shared_ptr<Rows> Query(sqlite3* db, const std::string& sql, std::string* error,
                            SQLiteStatementCache* cache = nullptr) {
  // Only the first statement of sql is prepared and run.
  SQLiteStatement prepared(db, sql, cache);
  sqlite3_stmt* statement = prepared.get();
  // A null statement covers both a failed prepare and blank text. error, when given, gets the
  // connection's message.
  if (!statement) {
    if (error) *error = sqlite3_errmsg(db);
    return nullptr;
  }
  int rc = SQLITE_OK;
  auto rows = std::make_shared<Rows>();
  const int columns = sqlite3_column_count(statement);
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(statement, c);
    rows->columns.emplace_back(name ? name : "");
  }
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    // Every record gets one Cell per column, so records[r][c] is valid for any c below columns.
    std::vector<Cell> record(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      Cell& cell = record[static_cast<size_t>(c)];
      cell.type = sqlite3_column_type(statement, c);
      if (cell.type == SQLITE_INTEGER) {
        cell.integer = sqlite3_column_int64(statement, c);
      } else if (cell.type == SQLITE_FLOAT) {
        cell.real = sqlite3_column_double(statement, c);
      } else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
        // Text and BLOB are both read as raw bytes, so text is kept exactly as stored, with no
        // conversion.
        const void* data = sqlite3_column_blob(statement, c);
        const int size = sqlite3_column_bytes(statement, c);
        if (data && size > 0) cell.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
      }
    }
    rows->records.push_back(std::move(record));
  }
  // A step error drops the records read so far and returns null.
  if (rc != SQLITE_DONE) {
    if (error) *error = sqlite3_errmsg(db);
    return nullptr;
  }
  rows->current = 0;
  return rows;
}

std::unique_ptr<sqlite3, detail::ConnectionCloser> OpenFile(const std::string& path, int flags, const char* what) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owning raw before rc is checked means a handle SQLite returns on failure is closed when
  // ThrowSQLite unwinds.
  std::unique_ptr<sqlite3, detail::ConnectionCloser> db(raw);
  if (rc != SQLITE_OK) ThrowSQLite(db.get(), std::string(what) + " " + path, rc);
  // Extended result codes are enabled, which is why callers compare code & 0xff with the primary
  // codes.
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

void Execute(sqlite3* db, const std::string& sql, const std::string& what) {
  char* message = nullptr;
  // sqlite3_exec runs every statement of sql in order and stops at the first failure. Its message
  // must be freed with sqlite3_free.
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw VException(what + ": " + text, rc);
  }
}

int64_t UserVersion(sqlite3* db, const std::string& path) {
  std::string error;
  auto rows = Query(db, "PRAGMA user_version", &error);
  if (!rows) throw VException("The file " + path + " is not a version-4 database: " + error);
  return rows->records.empty() ? 0 : rows->records[0][0].integer;
}

void ApplyCacheSize(sqlite3* db) {
  if (gCacheSize <= 0) return;
  // A negative cache_size counts kibibytes.
  Execute(db, "PRAGMA cache_size=-" + std::to_string(gCacheSize / 1024), "Cannot size the cache");
}

struct ColumnSpec {
  const char* name;
  Kind kind;
};
struct TableSpec {
  const char* name;
  std::vector<ColumnSpec> columns;
};

// The three tables of a version-4 database, with the kind each column holds.
const std::vector<TableSpec>& Schema() {
  static const std::vector<TableSpec> tables = {
      {"clippingSetTable",
       {{"RecID", Kind::ULong},
        {"position", Kind::Long},
        {"creationDateTime", Kind::DateTime},
        {"modificationDateTime", Kind::DateTime},
        {"name", Kind::Blob},
        {"binCount", Kind::Long}}},
      {"clippingTable",
       {{"RecID", Kind::ULong},
        {"clippingSetPointer", Kind::ULong},
        {"position", Kind::Long},
        {"creationDateTime", Kind::DateTime},
        {"modificationDateTime", Kind::DateTime},
        {"name", Kind::Blob},
        {"previewStyle", Kind::Byte},
        {"type", Kind::Byte},
        {"fileAlias", Kind::Blob}}},
      {"clippingFlavorTable",
       {{"RecID", Kind::ULong},
        {"clippingPointer", Kind::ULong},
        {"position", Kind::Long},
        {"type", Kind::ULong},
        {"data", Kind::Blob}}},
  };
  return tables;
}

// Double-quotes an identifier; used only with the fixed names from Schema.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Refuses a file that is not a sound format-1 database, with the reason.
void CheckFormat1(sqlite3* db, const std::string& path) {
  std::string error;
  // quick_check runs first: it fails on a file that is not a database and reports damage in one
  // that is.
  auto check = Query(db, "PRAGMA quick_check", &error);
  if (!check) {
    const int code = sqlite3_errcode(db);
    // The extended code is masked so damage can be told apart from any other failure.
    if ((code & 0xff) == SQLITE_CORRUPT) throw VException("The database file " + path + " is damaged: " + error, code);
    throw VException("The file " + path + " is not a version-4 database: " + error, code);
  }
  // A sound database answers a single row "ok"; otherwise the first reported problem is quoted in
  // the message.
  if (check->records.empty() || check->records[0][0].bytes != "ok") {
    const std::string first = check->records.empty() ? "no answer" : check->records[0][0].bytes;
    throw VException("The database file " + path + " is damaged: " + first);
  }
  const int64_t version = UserVersion(db, path);
  // Only format 1 is accepted here; converted files carry 2.
  if (version != 1) {
    throw VException("The file " + path + " is not a format-1 version-4 database (its format is " +
                     std::to_string(version) + ")");
  }
  for (const TableSpec& table : Schema()) {
    // table_info gives one row per column, with the column's name at index 1. A missing table
    // gives no rows.
    auto info = Query(db, "PRAGMA table_info(" + Quoted(table.name) + ")", &error);
    if (!info || info->records.empty()) throw VException(std::string("The database has no table ") + table.name);
    for (const ColumnSpec& column : table.columns) {
      bool found = false;
      for (const auto& record : info->records) found = found || record[1].bytes == column.name;
      if (!found) {
        throw VException(std::string("The table ") + table.name + " has no column " + column.name);
      }
    }
  }
  // Every value must be of its column's kind. BLOB columns are checked by
  // their storage class so large data is not read.
  for (const TableSpec& table : Schema()) {
    std::string sql = "SELECT ";
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnSpec& column = table.columns[i];
      if (i > 0) sql += ", ";
      sql += column.kind == Kind::Blob ? "typeof(" + Quoted(column.name) + ")" : Quoted(column.name);
    }
    sql += std::string(" FROM ") + table.name;
    auto rows = Query(db, sql, &error);
    if (!rows) throw VException(std::string("Cannot read the table ") + table.name + ": " + error);
    for (const auto& record : rows->records) {
      for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnSpec& column = table.columns[i];
        Cell cell = record[i];
        if (column.kind == Kind::Blob) {
          // typeof() returns the class name as text. "text" and "blob" both become SQLITE_BLOB,
          // which a BLOB column accepts.
          cell.type = cell.bytes == "integer" ? SQLITE_INTEGER
                      : cell.bytes == "real"  ? SQLITE_FLOAT
                      : cell.bytes == "null"  ? SQLITE_NULL
                                              : SQLITE_BLOB;
        }
        std::string problem = KindError(column.kind, cell);
        if (!problem.empty()) {
          // record[0] is RecID, the first column of every table, and it names the bad record.
          throw VException(std::string(table.name) + "." + column.name + " of record " +
                           std::to_string(record[0].integer) + " holds " + problem);
        }
      }
    }
  }
}

// Removes the database and its rollback journal; missing files are not an error.
void RemoveFile(const std::string& path) {
  std::remove(path.c_str());
  std::remove((path + "-journal").c_str());
}

}  // namespace

int32_t DebugLevel = 0;

void Init(int64_t cacheSize) {
  // A non-positive size, an unavailable engine or a failed sqlite3_initialize each leave the cache
  // size at 0.
  if (!gEngineAvailable || sqlite3_initialize() != SQLITE_OK || cacheSize <= 0) {
    gCacheSize = 0;
    return;
  }
  gCacheSize = cacheSize;
}

int64_t CacheSize() { return gCacheSize; }

void SetEngineAvailable(bool available) {
  gEngineAvailable = available;
  if (!available) gCacheSize = 0;
}

void SetQueryObserver(QueryObserver observer) { gQueryObserver = std::move(observer); }

void Convert_1_2(const FolderItemPtr& inOldDb_Version1, const FolderItemPtr& inNewDb_Version2, bool inLoadRecords,
                 const std::string& /*inDb1Key*/, const std::string& /*inStructureDb1Key*/,
                 int32_t /*inNewSegmentSize*/) {
  if (!inOldDb_Version1 || !inNewDb_Version2) throw NilObjectException("No database file given");
  const std::string oldPath = inOldDb_Version1->NativePath();
  const std::string newPath = inNewDb_Version2->NativePath();

  struct stat info {};
  // The old file must exist, be a regular file and be non-empty before SQLite opens it.
  if (::stat(oldPath.c_str(), &info) != 0) throw VException("The database file " + oldPath + " does not exist");
  if (!S_ISREG(info.st_mode)) throw VException("The database file " + oldPath + " is not a file");
  if (info.st_size == 0) throw VException("The database file " + oldPath + " is empty");
  std::error_code ec;
  // With ec, equivalent returns false instead of throwing when newPath does not exist yet. It
  // refuses the same file even when reached by another path.
  if (std::filesystem::equivalent(oldPath, newPath, ec)) {
    throw VException("The converted database cannot replace the database file " + oldPath);
  }

  // Read-only: the old file is the user's only copy.
  auto source = OpenFile(oldPath, SQLITE_OPEN_READONLY, "Cannot open the database file");
  // The source is validated before anything is removed, so a refused source leaves an existing
  // file at newPath untouched.
  CheckFormat1(source.get(), oldPath);

  // Any earlier file and journal at newPath are removed so the copy starts from nothing.
  RemoveFile(newPath);
  try {
    // A link planted at the copy's place is refused, not followed.
    auto target = OpenFile(newPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                           "Cannot create the converted database");
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup) ThrowSQLite(target.get(), "Cannot convert into " + newPath, sqlite3_errcode(target.get()));
    // -1 copies every page in one step. finish always runs, so the backup object is released even
    // when the step failed.
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    // A step failure is reported with the generic text for its code; a finish failure is reported
    // with the target's message.
    if (stepped != SQLITE_DONE) ThrowSQLite(nullptr, "Cannot convert into " + newPath, stepped);
    if (finished != SQLITE_OK) ThrowSQLite(target.get(), "Cannot convert into " + newPath, finished);

    std::string sql = "BEGIN;";
    // Without records, the tables keep their structure but are emptied.
    if (!inLoadRecords) {
      for (const TableSpec& table : Schema()) sql += std::string("DELETE FROM ") + table.name + ";";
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
    // Every change runs in one transaction, so the file becomes format 2 only if every statement
    // succeeds.
    Execute(target.get(), sql, "Cannot convert into " + newPath);
  } catch (...) {
    // target was declared inside the try, so it is closed during unwinding before the file is
    // removed. The error is then rethrown.
    RemoveFile(newPath);
    throw;
  }
}

}  // namespace Valentina

// Field values.

int32_t VByte::Value() const {
  // NULL passes the kind check and reads as 0, the Cell default. The value comes from the record
  // the cursor is on now.
  return static_cast<int32_t>(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Byte).integer);
}

int32_t VLong::Value() const {
  return static_cast<int32_t>(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Long).integer);
}

int32_t VULong::Value() const {
  // The value goes through uint32_t, so values above 2147483647 come back negative; for example,
  // 4294967295 gives -1.
  const auto value = static_cast<uint32_t>(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::ULong).integer);
  return static_cast<int32_t>(value);
}

int32_t VDateTime::Part(int index) const {
  const auto& cell = Valentina::CheckedCell(*rows_, column_, Valentina::Kind::DateTime);
  // CheckedCell has already verified the shape, so the optional is never empty here. The text is
  // parsed again on each call, with index 0 to 5 being year to second.
  return (*Valentina::ParseDateTime(cell.bytes))[static_cast<size_t>(index)];
}

int32_t VDateTime::Year() const { return Part(0); }
int32_t VDateTime::Month() const { return Part(1); }
int32_t VDateTime::Day() const { return Part(2); }
int32_t VDateTime::Hour() const { return Part(3); }
int32_t VDateTime::Minute() const { return Part(4); }
int32_t VDateTime::Second() const { return Part(5); }

String VBLOB::ReadRawData() const {
  // Copies the bytes: a NULL cell gives an empty string and a text cell gives its text.
  return String(Valentina::CheckedCell(*rows_, column_, Valentina::Kind::Blob).bytes);
}

// Cursors.

VCursor::VCursor(std::shared_ptr<Valentina::detail::Rows> rows) : rows_(std::move(rows)) {}

bool VCursor::FirstRecord() {
  // With no records, current is 0, which equals the size and so means no current record.
  rows_->current = 0;
  return !rows_->records.empty();
}

bool VCursor::NextRecord() {
  // current stops at records.size() and never goes beyond. With two records, First gives true,
  // Next gives true, the next Next gives false, and further calls stay false.
  if (rows_->current < rows_->records.size()) ++rows_->current;
  return rows_->current < rows_->records.size();
}

int32_t VCursor::RecordCount() const { return static_cast<int32_t>(rows_->records.size()); }

int32_t VCursor::FieldCount() const { return static_cast<int32_t>(rows_->columns.size()); }

namespace {
template <typename Field>
std::shared_ptr<Field> MakeField(const std::shared_ptr<Valentina::detail::Rows>& rows, int32_t column) {
  // Public column numbers are 1-based. The field shares rows_, so it reads whichever record the
  // cursor stands on when its value is asked for, not when it was made.
  if (column < 1 || column > static_cast<int32_t>(rows->columns.size())) return nullptr;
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
  // The database is opened read-only.
  auto db = Valentina::OpenFile(path, SQLITE_OPEN_READONLY, "Cannot open the database file");
  const int64_t version = Valentina::UserVersion(db.get(), path);
  // Only converted files (format 2) are opened; a format-1 file must go through Convert_1_2 first.
  if (version != 2) {
    throw VException("The file " + path + " is not a converted database (its format is " + std::to_string(version) +
                     ")");
  }
  Valentina::ApplyCacheSize(db.get());
  // An open database is replaced, and its earlier connection is closed by this assignment.
  connection_ = std::make_unique<Valentina::detail::Connection>();
  connection_->db = std::move(db);
}

// By Connection's member order, the statement cache is destroyed before the connection.
void VDatabase::Close() { connection_.reset(); }

bool VDatabase::IsOpen() const { return connection_ != nullptr; }

VCursorPtr VDatabase::SqlSelect(const std::string& query, int32_t cursorLocation, int32_t lockType,
                                int32_t direction) {
  // The observer sees every call, even one that then fails as not open. The cursor options are
  // passed only to the observer.
  if (Valentina::gQueryObserver) Valentina::gQueryObserver(query, cursorLocation, lockType, direction);
  if (!connection_) throw VException("The database is not open");
  auto rows = Valentina::Query(connection_->db.get(), query, nullptr, &connection_->cache);
  // A query error gives null, with no message kept.
  if (!rows) return nullptr;
  // The new cursor starts on the first record.
  return std::make_shared<VCursor>(std::move(rows));
}
