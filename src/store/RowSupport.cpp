// Shared row routines.
#include "store/RowSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codec/Codec.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"

namespace ClippingDBManagerTPX::rowsupport {

DatabaseField RequiredField(const RecordSetPtr& record, const char* column) {
  if (!record) throw NilObjectException();
  DatabaseFieldPtr field = record->Field(column);
  if (!field) throw NilObjectException();
  // The value is returned by moving from the field the record handed out.
  return std::move(*field);
}

std::optional<int32_t> Int32Field(const DatabaseField& field) {
  // NULL gives 0 before the kind is checked, so an empty table's MAX(ID) reads as 0.
  if (field.IsNull()) return 0;
  if (field.GetKind() != DatabaseField::Kind::Integer) return std::nullopt;
  const int64_t value = field.Int64Value();
  // For example 2147483648 is refused here instead of becoming -2147483648.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t RequiredID(const RecordSetPtr& record, const std::string& table) {
  const std::optional<int32_t> id = Int32Field(RequiredField(record, "ID"));
  // An ID of 3000000000 in clippingTable raises "A row ID in clippingTable is out of range".
  if (!id) throw OutOfBoundsException("A row ID in " + table + " is out of range");
  return *id;
}

std::string ColumnNames(const RecordSetPtr& record) {
  std::string names;
  // Fields are numbered from 1; a record with ID and name gives "ID, name".
  for (int32_t i = 1; i <= record->FieldCount(); ++i) {
    if (i > 1) names += ", ";
    names += record->IdxField(i)->Name();
    YieldToNextThread();
  }
  return names;
}

void QueueChange(Dictionary& queue, std::string_view column, const Variant& newValue, const Variant& heldValue,
                 bool base64) {
  // A text new value is compared with the held value converted to text, so a held value that
  // prints the same text counts as equal and nothing is queued.
  if (newValue.IsText()) {
    if (heldValue.ToText() == *newValue.AsText()) return;
  } else if (newValue == heldValue) {
    return;
  }
  // The Base64 is made from the new value's text bytes; the comparison above used the raw value,
  // not the encoded one.
  if (base64) {
    queue.SetValue(column, String(EncodeBase64(newValue.ToText().Bytes(), 76)));
  } else {
    queue.SetValue(column, newValue);
  }
}

namespace {

// is_transparent together with std::equal_to<> lets find take a string_view, so a lookup builds no
// std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
// Pinned shapes by a text that names them, looked up without a copy of it.
using Shapes = std::unordered_map<std::string, std::unique_ptr<const PinnedShape>, TextHash, std::equal_to<>>;

// Each table's UPDATE shapes by column, made once for the run: a row's save
// then finds its prepared statement without building or hashing the text.
const PinnedShape& UpdateShape(const std::string& table, std::string_view column, bool null) {
  struct TableShapes {
    std::string table;
    Shapes byColumn[2];  // "=?" and "= ?"
  };
  // Static for the whole run and searched linearly by table name; a table not yet seen is appended
  // with empty maps.
  static std::vector<std::unique_ptr<TableShapes>> tables;
  TableShapes* shapes = nullptr;
  for (const auto& known : tables) {
    if (known->table == table) shapes = known.get();
  }
  if (!shapes) {
    tables.push_back(std::make_unique<TableShapes>(TableShapes{table, {}}));
    shapes = tables.back().get();
  }
  // Index 1 holds the "= ?" shapes used for NULL binds, index 0 the "=?" ones, so each column gets
  // at most one shape of each form.
  Shapes& byColumn = shapes->byColumn[null ? 1 : 0];
  auto found = byColumn.find(column);
  if (found == byColumn.end()) {
    const std::string_view tail = null ? "= ? WHERE ID = ?" : "=? WHERE ID = ?";
    std::string text;
    // 12 is the length of "UPDATE " plus " SET "; table clippingTable, column name, not null gives
    // "UPDATE clippingTable SET name=? WHERE ID = ?".
    text.reserve(12 + table.size() + column.size() + tail.size());
    text.append("UPDATE ").append(table).append(" SET ").append(column).append(tail);
    // Held by unique_ptr so each shape keeps its address when the map rehashes; statements keep a
    // raw pointer to it.
    found = byColumn.emplace(std::string(column), std::make_unique<const PinnedShape>(std::move(text))).first;
  }
  return *found->second;
}

// "UPDATE <table> SET <column>='<value>' WHERE ID = <id>", or "= NULL" for an
// absent value when nullForm is true, made in place of what the statement
// held, so that one statement serves all of a row's columns.
void SetUpdateStatement(StatementWithValues& statement, const std::string& table, const std::string& column,
                        const Variant& value, int32_t id, bool nullForm) {
  // Only with nullForm does an absent value bind as SQL NULL; otherwise it is bound as the text it
  // converts to.
  const bool null = nullForm && value.IsNull();
  statement.pinned = &UpdateShape(table, column, null);
  statement.values.resize(2);
  SQLValue& first = statement.values[0];
  if (null) {
    first.kind = SQLValue::Kind::Null;
    first.bytes.clear();
  } else {
    // Every non-null value, numbers and dates included, is bound as text.
    first.kind = SQLValue::Kind::Text;
    // Assigned, not made anew: the bytes reuse the room of the column before.
    if (const String* text = value.AsText()) {
      first.bytes.assign(text->Bytes());
    } else {
      first.bytes.assign(value.ToText().Bytes());
    }
  }
  // Reset because a text or null value carries no integer; the second value is always the row's
  // ID.
  first.integer = 0;
  statement.values[1] = SQLValue::Integer(id);
}

void ExecuteEach(const std::vector<StatementWithValues>& statements) {
  for (const StatementWithValues& statement : statements) {
    SQLExecute(statement);
    YieldToNextThread();
  }
}

}  // namespace

// The static map never shrinks: each distinct prefix makes one shape, e.g. "DELETE FROM
// clippingTable WHERE ID = " becomes that text plus "?" with the ID bound.
StatementWithValues WithID(std::string_view prefix, int64_t id) {
  static Shapes shapes;
  auto found = shapes.find(prefix);
  if (found == shapes.end()) {
    std::string text(prefix);
    text += '?';
    found = shapes.emplace(std::string(prefix), std::make_unique<const PinnedShape>(std::move(text))).first;
  }
  StatementWithValues statement;
  statement.pinned = found->second.get();
  statement.values.push_back(SQLValue::Integer(id));
  return statement;
}

void RunStatements(const std::vector<StatementWithValues>& statements) {
  BeginTransaction();
  ExecuteEach(statements);
  CommitTransaction(false);
}

// A NilObjectException with a record present means a missing column; with none, the record set
// itself is missing and the exception passes on unchanged, as do all other exceptions.
void ReadRecord(const std::string& className, const RecordSetPtr& record, const std::function<void()>& read) {
  try {
    read();
  } catch (const NilObjectException&) {
    if (record) {
      System::DebugLog("ClippingDBManagerTPX." + className + ".Constructor records: " + ColumnNames(record));
      throw IncompleteDBRecordException();
    }
    System::DebugLog("ClippingDBManagerTPX." + className + ".Constructor: xRecord=nil!");
    throw;
  }
}

void SaveQueued(const std::string& table, std::vector<StatementWithValues>& queue, Dictionary& updates, int32_t id,
                bool nullForm) {
  BeginTransaction();
  // The queued statements run before the column updates, inside the same nested transaction.
  ExecuteEach(queue);
  // One statement is reused for every column, so its value bytes keep their buffer from column to
  // column.
  StatementWithValues update;
  for (const auto& [column, value] : updates.Entries()) {
    SetUpdateStatement(update, table, column, value, id, nullForm);
    SQLExecute(update);
    YieldToNextThread();
  }
  CommitTransaction(false);
  // Clearing only after CommitTransaction returns keeps both queues intact when any step throws.
  queue.clear();
  updates = Dictionary();
}

int32_t NextID(const std::string& table) {
  // An empty table gives NULL, read as 0, so the first ID is 1; a highest ID of 41 gives 42.
  RecordSetPtr rs = SQLSelect(StatementWithValues{"SELECT MAX(ID) As max FROM " + table, {}});
  // Read at full width: IDs are 32-bit, and a wrapped or converted highest
  // ID would hand out IDs that existing rows hold.
  const std::optional<int32_t> highest = Int32Field(RequiredField(rs, "max"));
  // INT32_MAX is refused because adding 1 to it would overflow.
  if (!highest || *highest == INT32_MAX) throw OutOfBoundsException("No row ID is left in " + table);
  return *highest + 1;
}

}  // namespace ClippingDBManagerTPX::rowsupport
