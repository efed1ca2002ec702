// The version-4 database kit: SQLite files whose PRAGMA user_version tells the
// format (1 as the old program wrote them, 2 once converted), read through SQL
// cursors with typed field objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/text/Text.h"

// Every failure of the kit; the message says what is wrong.
class VException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};

namespace Valentina {

// What the kit holds of SQLite: an open connection with its prepared
// shapes, and the rows a cursor's query read.
namespace engine {
struct Connection;
struct Rows;
}  // namespace engine

// Starts the engine with a page cache of cacheSize bytes.
void Init(int64_t cacheSize);
// The cache size given to Init; 0 while the engine has not started.
int64_t CacheSize();
// Tests make the engine refuse to start (CacheSize then stays 0); returns the previous setting.
bool SetEngineAvailable(bool available);

// The engine's debug level; kept, it changes nothing on this platform.
extern int32_t DebugLevel;

// Copies the format-1 file inOldDb_Version1 (only read: nothing is created
// or changed beside it) into inNewDb_Version2 as format 2, replacing what is
// there. The copy is a new file of mode 0600, made in a private folder of the
// temporary folder and moved to its name (copied when that lies on another
// file system) only while the name is free, never through a link; when what
// is there cannot be removed it raises IOException and writes nothing. The
// private folders that killed runs of this user left go first. A file that is not a sound format-1
// database (missing, empty, damaged, another format, a missing table or
// column, a value of the wrong kind) raises VException and leaves no copy.
// Without inLoadRecords the copy holds the tables but no rows.
// The keys and the segment size have no meaning here (the files are never
// encrypted and SQLite sizes its own pages). None for an item raises
// NilObjectException.
void Convert_1_2(const FolderItemPtr& inOldDb_Version1, const FolderItemPtr& inNewDb_Version2,
                 bool inLoadRecords, const std::string& inDb1Key, const std::string& inStructureDb1Key,
                 int32_t inNewSegmentSize);

}  // namespace Valentina

// Field objects read the value of one column at their cursor's current record.
// A value of the wrong kind, or a cursor without a current record, raises VException.
class VField {
 public:
  virtual ~VField() = default;
  VField(std::shared_ptr<const Valentina::engine::Rows> rows, int32_t column)
      : rows_(std::move(rows)), column_(column) {}

 protected:
  std::shared_ptr<const Valentina::engine::Rows> rows_;
  int32_t column_;  // 0-based
};

// An unsigned 8-bit value.
class VByte : public VField {
 public:
  using VField::VField;
  int32_t Value() const;
};

// A signed 32-bit value.
class VLong : public VField {
 public:
  using VField::VField;
  int32_t Value() const;
};

// An unsigned 32-bit value, handed out as signed 32-bit (the same bits).
class VULong : public VField {
 public:
  using VField::VField;
  int32_t Value() const;
};

// "YYYY-MM-DD HH:MM:SS", an optional fraction of a second ignored.
class VDateTime : public VField {
 public:
  using VField::VField;
  int32_t Year() const;
  int32_t Month() const;
  int32_t Day() const;
  int32_t Hour() const;
  int32_t Minute() const;
  int32_t Second() const;

 private:
  int32_t Part(int index) const;

  mutable size_t parsedRecord_ = SIZE_MAX;  // the record parsed_ holds
  mutable sqlitecore::DateTime parsed_;
};

// Raw bytes; NULL reads as no bytes.
class VBLOB : public VField {
 public:
  VBLOB(std::shared_ptr<Valentina::engine::Rows> rows, int32_t column)
      : VField(rows, column), cells_(std::move(rows)) {}
  // The stored bytes, untagged.
  String ReadRawData() const;
  // The same bytes moved out of the cursor, so a large value is held once:
  // the current record's field reads as no bytes afterwards.
  std::string TakeRawData();

 private:
  std::shared_ptr<Valentina::engine::Rows> cells_;
};

using VBytePtr = std::shared_ptr<VByte>;
using VLongPtr = std::shared_ptr<VLong>;
using VULongPtr = std::shared_ptr<VULong>;
using VDateTimePtr = std::shared_ptr<VDateTime>;
using VBLOBPtr = std::shared_ptr<VBLOB>;

// The records of one query. A new cursor stands on its first record.
class VCursor {
 public:
  explicit VCursor(std::shared_ptr<Valentina::engine::Rows> rows);

  // Move to the first or the next record; false when there is none.
  bool FirstRecord();
  bool NextRecord();
  int32_t RecordCount() const;
  int32_t FieldCount() const;

  // Field objects by 1-based column number; none outside 1..FieldCount().
  VBytePtr ByteField(int32_t column) const;
  VLongPtr LongField(int32_t column) const;
  VULongPtr ULongField(int32_t column) const;
  VDateTimePtr DateTimeField(int32_t column) const;
  VBLOBPtr BlobField(int32_t column) const;

 private:
  std::shared_ptr<Valentina::engine::Rows> rows_;
};
using VCursorPtr = std::shared_ptr<VCursor>;

// A converted (format-2) database, opened read-only and immutable: nothing
// else may change the file while it is open.
class VDatabase {
 public:
  explicit VDatabase(int32_t storageType = 1);
  ~VDatabase();
  VDatabase(const VDatabase&) = delete;
  VDatabase& operator=(const VDatabase&) = delete;

  // Raises VException when the file cannot be opened or is not in format 2,
  // NilObjectException for none.
  void Open(const FolderItemPtr& file);
  void Close();
  bool IsOpen() const;

  // Runs the query; none on an SQL error. The SQL trace sees it with its
  // cursor options. Cursor location, lock type and
  // direction are accepted for the callers' sake: every cursor here is a
  // read-only snapshot that can go back to its first record. Raises VException
  // when the database is not open.
  VCursorPtr SqlSelect(const std::string& query, int32_t cursorLocation = 1, int32_t lockType = 2,
                       int32_t direction = 1);
  // The same for a query with bound values: its shape is prepared once per
  // connection. Traced as its text.
  VCursorPtr SqlSelect(const Statement& query, int32_t cursorLocation = 1, int32_t lockType = 2,
                       int32_t direction = 1);

  // How dates are written as text; the files here always hold "YYYY-MM-DD HH:MM:SS".
  int32_t DateFormat = 0;
  std::string DateSep = "/";
  std::string TimeSep = ":";
  int32_t StorageType;

 private:
  std::unique_ptr<Valentina::engine::Connection> connection_;
};
using VDatabasePtr = std::shared_ptr<VDatabase>;
