// The version-4 kit's cursors over a query's records, and the field objects
// that read one column of the current record as a kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sql/SQLiteCore.h"
#include "platform/text/Text.h"
#include "platform/v4kit/VException.h"

namespace Valentina {
// The rows a cursor's query read, with the cursor's place in them.
namespace engine {
struct Rows;
}  // namespace engine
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
