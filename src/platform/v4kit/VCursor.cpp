// Cursors and field objects over the rows a query read.
#include "platform/v4kit/VCursor.h"

#include <utility>

#include "platform/v4kit/KitSQL.h"
#include "platform/v4kit/ValueKinds.h"

namespace {

using Valentina::engine::Rows;
using v4schema::Kind;

// The current record's cell, which must hold a value of the kind.
const SQLValue& CheckedCell(const Rows& rows, int32_t column, Kind kind) {
  // At raises VException first when the cursor stands past its records, before any kind is
  // checked.
  const SQLValue& cell = rows.At(column);
  // KindError gives an empty string when the cell fits the kind, and otherwise a description that
  // ends the message.
  std::string error = Valentina::KindError(kind, cell);
  if (!error.empty()) {
    // The column is reported 1-based, as callers number fields: column_ 5 of a clipping query
    // reads "Column 6 (name)".
    throw VException("Column " + std::to_string(column + 1) + " (" + (*rows.rows.columns)[static_cast<size_t>(column)] +
                     ") holds " + error);
  }
  return cell;
}

}  // namespace

int32_t VByte::Value() const {
  return static_cast<int32_t>(CheckedCell(*rows_, column_, Kind::Byte).integer);
}

int32_t VLong::Value() const {
  return static_cast<int32_t>(CheckedCell(*rows_, column_, Kind::Long).integer);
}

int32_t VULong::Value() const {
  // Going through uint32_t keeps the low 32 bits, so a stored 4294967295 comes back as -1.
  const auto value = static_cast<uint32_t>(CheckedCell(*rows_, column_, Kind::ULong).integer);
  return static_cast<int32_t>(value);
}

int32_t VDateTime::Part(int index) const {
  // A record's six parts are read one by one: its text is parsed once.
  if (parsedRecord_ != rows_->current) {
    const auto& cell = rows_->At(column_);
    // Only a text cell is parsed; any other kind goes to CheckedCell for its error.
    auto parsed = cell.kind == SQLValue::Kind::Text ? Valentina::ParseDateTime(cell.bytes) : std::nullopt;
    if (!parsed) CheckedCell(*rows_, column_, Kind::DateTime);  // raises what is wrong
    parsed_ = *parsed;
    parsedRecord_ = rows_->current;
  }
  const sqlitecore::DateTime& t = parsed_;
  // The order matches the indexes that Year() through Second() pass, 0 to 5.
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
  return String(CheckedCell(*rows_, column_, Kind::Blob).bytes);
}

std::string VBLOB::TakeRawData() {
  CheckedCell(*rows_, column_, Kind::Blob);
  // Written through cells_, which shares the same Rows as rows_ but is not const, so the cell can
  // be emptied.
  std::string& bytes = cells_->rows.records[cells_->current][static_cast<size_t>(column_)].bytes;
  // The bytes are moved out, not copied, and the cell keeps an empty string in their place.
  return std::exchange(bytes, std::string());
}

// Cursors.

VCursor::VCursor(std::shared_ptr<Valentina::engine::Rows> rows) : rows_(std::move(rows)) {}

bool VCursor::FirstRecord() {
  // With no records, current 0 equals size, which is the cursor's mark for standing on no record.
  rows_->current = 0;
  return !rows_->rows.records.empty();
}

bool VCursor::NextRecord() {
  // current stops at size, so calls past the end stay there: with 2 records, 0 to 1 gives true, 1
  // to 2 false, and later calls keep 2.
  if (rows_->current < rows_->rows.records.size()) ++rows_->current;
  return rows_->current < rows_->rows.records.size();
}

int32_t VCursor::RecordCount() const { return static_cast<int32_t>(rows_->rows.records.size()); }

int32_t VCursor::FieldCount() const { return static_cast<int32_t>(rows_->rows.columns->size()); }

namespace {
template <typename Field>
std::shared_ptr<Field> MakeField(const std::shared_ptr<Valentina::engine::Rows>& rows, int32_t column) {
  // Checked 1-based, then stored 0-based: with 3 columns, 0 and 4 give null and 3 gives column_ 2.
  if (column < 1 || column > static_cast<int32_t>(rows->rows.columns->size())) return nullptr;
  return std::make_shared<Field>(rows, column - 1);
}
}  // namespace

VBytePtr VCursor::ByteField(int32_t column) const { return MakeField<VByte>(rows_, column); }
VLongPtr VCursor::LongField(int32_t column) const { return MakeField<VLong>(rows_, column); }
VULongPtr VCursor::ULongField(int32_t column) const { return MakeField<VULong>(rows_, column); }
VDateTimePtr VCursor::DateTimeField(int32_t column) const { return MakeField<VDateTime>(rows_, column); }
VBLOBPtr VCursor::BlobField(int32_t column) const { return MakeField<VBLOB>(rows_, column); }
