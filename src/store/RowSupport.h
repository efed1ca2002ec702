// Routines the three row classes share: reading columns, queuing changes,
// building and running a save's statements, handing out IDs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Variant.h"

// The routines the row classes share.
namespace ClippingDBManagerTPX::rowsupport {

// The column of the current record; NilObjectException when there is none.
DatabaseField RequiredField(const RecordSetPtr& record, const char* column);
// The field as a 32-bit integer (NULL reads as 0); none for a value stored
// as text, real or blob, or past 32 bits, which would otherwise wrap.
std::optional<int32_t> Int32Field(const DatabaseField& field);
// The record's "ID" read at full width. An ID no 32-bit ID can hold raises
// OutOfBoundsException: a wrapped one would make the row's statements reach
// other rows.
int32_t RequiredID(const RecordSetPtr& record, const std::string& table);
// The record set's column names in order, joined by ", ".
std::string ColumnNames(const RecordSetPtr& record);
// Fills a clipping or flavor row from its record. A missing column is logged
// with the record's column names and raised as IncompleteDBRecordException;
// a missing record set is logged and its NilObjectException raised again.
void ReadRecord(const std::string& className, const RecordSetPtr& record, const std::function<void()>& read);
// Queues the new value unless it equals the held one: texts byte for byte,
// other values by the general comparison. base64 queues the Base64 text of
// the value's bytes in lines of 76 characters.
void QueueChange(Dictionary& queue, std::string_view column, const Variant& newValue, const Variant& heldValue,
                 bool base64);
// How a tracked setter compares and queues: texts byte for byte (also as
// Base64 text), or every value by the general comparison.
enum class Tracking { TextBytes, Base64, General };

// A row's change-tracking setter: queues the new value unless it equals the
// held one, then holds it.
template <typename T>
void SetTracked(Dictionary& queue, std::string_view column, T& held, const T& value,
                Tracking how = Tracking::TextBytes) {
  const Variant newValue(value);
  const Variant heldValue(held);
  if (how == Tracking::General) {
    if (newValue != heldValue) queue.SetValue(column, newValue);
  } else {
    QueueChange(queue, column, newValue, heldValue, how == Tracking::Base64);
  }
  held = value;
}

// "<prefix><id>" with the ID as its value; the shape is made once per prefix
// and stays prepared on the connection.
StatementWithValues WithID(std::string_view prefix, int64_t id);
// Runs the statements in one nested transaction.
void RunStatements(const std::vector<StatementWithValues>& statements);
// A row's save: the queued statements, then one UPDATE per queued column,
// all run in one nested transaction, then both queues emptied. An exception
// leaves both as they were.
void SaveQueued(const std::string& table, std::vector<StatementWithValues>& queue, Dictionary& updates, int32_t id,
                bool nullForm);
// The table's highest ID plus one (1 for an empty table); NilObjectException
// when the query gives nothing. OutOfBoundsException when no next 32-bit ID
// follows: the highest is the last one, past it, or not an integer.
int32_t NextID(const std::string& table);

}  // namespace ClippingDBManagerTPX::rowsupport
