// Shared row routines.
#include "store/RowSupport.h"

#include <cstdint>

#include "platform/Application.h"
#include "platform/Codec.h"
#include "platform/Log.h"
#include "platform/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"

namespace ClippingDBManagerTPX::detail {

DatabaseFieldPtr RequiredField(const RecordSetPtr& record, const char* column) {
  if (!record) throw NilObjectException();
  DatabaseFieldPtr field = record->Field(column);
  if (!field) throw NilObjectException();
  return field;
}

std::string ColumnNames(const RecordSetPtr& record) {
  std::string names;
  for (int32_t i = 1; i <= record->FieldCount(); ++i) {
    if (i > 1) names += ", ";
    names += record->IdxField(i)->Name();
    Application::YieldToNextThread();
  }
  return names;
}

std::string Quote(const std::string& text) { return Sanitize(nullptr, text); }

void QueueChange(Dictionary& queue, const std::string& column, const Variant& newValue, const Variant& heldValue,
                 bool base64) {
  if (newValue.IsText()) {
    if (heldValue.ToText() == *newValue.AsText()) return;
  } else if (newValue == heldValue) {
    return;
  }
  if (base64) {
    queue.SetValue(column, String(EncodeBase64(newValue.ToText().Bytes(), 76)));
  } else {
    queue.SetValue(column, newValue);
  }
}

std::string UpdateStatement(const std::string& table, const std::string& column, const Variant& value, int32_t id,
                            bool nullForm) {
  if (nullForm && value.IsNull()) {
    return "UPDATE " + table + " SET " + column + "= NULL WHERE ID = " + std::to_string(id);
  }
  return "UPDATE " + table + " SET " + column + "='" + Quote(value.ToText().Bytes()) +
         "' WHERE ID = " + std::to_string(id);
}

void RunStatements(const std::vector<std::string>& statements) {
  BeginTransaction();
  for (const std::string& statement : statements) {
    SQLExecute(statement);
    Application::YieldToNextThread();
  }
  CommitTransaction(false);
}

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

void SaveQueued(const std::string& table, std::vector<std::string>& queue, Dictionary& updates, int32_t id,
                bool nullForm) {
  for (size_t i = 0; i < updates.Count(); ++i) {
    const std::string& column = updates.Key(i);
    queue.push_back(UpdateStatement(table, column, updates.Value(column), id, nullForm));
    Application::YieldToNextThread();
  }
  RunStatements(queue);
  queue.clear();
  updates = Dictionary();
}

int32_t NextID(const std::string& table) {
  RecordSetPtr rs = SQLSelect("SELECT MAX(ID) As max FROM " + table);
  const int32_t highest = RequiredField(rs, "max")->IntegerValue();
  // IDs are 32-bit: past the last one a new row would repeat an existing ID.
  if (highest == INT32_MAX) throw OutOfBoundsException("No row ID is left in " + table);
  return highest + 1;
}

}  // namespace ClippingDBManagerTPX::detail
