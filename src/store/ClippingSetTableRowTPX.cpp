// Set rows: queued column updates, finders, and deletion with their clippings.
#include "store/ClippingSetTableRowTPX.h"

#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingTableRowTPX.h"
#include "store/RowSupport.h"

namespace ClippingDBManagerTPX {

namespace {

constexpr const char* kTable = "clippingSetTable";

ClippingSetTableRowTPXPtr FirstRow(const Statement& query) {
  RecordSetPtr rs = SQLSelect(query);
  if (!rs || rs->RecordCount() == 0) return nullptr;
  return std::make_shared<ClippingSetTableRowTPX>(rs);
}

}  // namespace

ClippingSetTableRowTPX::ClippingSetTableRowTPX(const RecordSetPtr& record) {
  mID = detail::RequiredID(record, kTable);
  mCreationDate = detail::RequiredField(record, "creationDateTime").DateValue();
  mModifcationDate = detail::RequiredField(record, "modificationDateTime").DateValue();
  mPosition = detail::RequiredField(record, "the_position").IntegerValue();
  mName = detail::RequiredField(record, "name").StringValue();
  mBinCount = detail::RequiredField(record, "binCount").IntegerValue();
  Queue.clear();
  QueueFieldUpdates = Dictionary();
}

bool ClippingSetTableRowTPX::Modified() const { return !Queue.empty() || QueueFieldUpdates.Count() > 0; }

int32_t ClippingSetTableRowTPX::ID() const { return mID; }

void ClippingSetTableRowTPX::Save() {
  if (!Modified()) return;
  ModificationDate(std::make_shared<Date>());
  detail::SaveQueued(kTable, Queue, QueueFieldUpdates, mID, false);
}

void ClippingSetTableRowTPX::Delete() {
  const auto clippings = ClippingTableRowTPX::FindEntriesForParentUID(mID);
  if (!clippings) throw NilObjectException();
  for (const ClippingTableRowTPXPtr& clipping : *clippings) {
    clipping->Delete();
    YieldToNextThread();
  }
  BeginTransaction();
  SQLExecute(detail::WithID("DELETE FROM clippingSetTable WHERE ID = ", mID));
  CommitTransaction(false);
  gWantsVacuum = true;
}

ClippingSetTableRowTPXPtr ClippingSetTableRowTPX::Create(int32_t position, const String& name, int32_t binCount) {
  const int32_t id = detail::NextID(kTable);
  BeginTransaction();
  const std::string created = Now()->SQLDateTime();
  const std::string modified = Now()->SQLDateTime();
  SQLExecute(Statement{"INSERT INTO clippingSetTable (ID,creationDateTime,modificationDateTime) VALUES (?,?,?)",
                       {SQLValue::Integer(id), SQLValue::Text(created), SQLValue::Text(modified)}});
  CommitTransaction(false);
  ClippingSetTableRowTPXPtr row = FindForUID(id);
  if (!row) throw NilObjectException();
  row->Name(name);
  row->CreationDate(std::make_shared<Date>());
  row->ModificationDate(std::make_shared<Date>());
  row->Position(position);
  row->BinCount(binCount);
  row->Save();
  return row;
}

ClippingSetTableRowTPXPtr ClippingSetTableRowTPX::FindForUID(int32_t id) {
  return FirstRow(detail::WithID("SELECT * FROM clippingSetTable WHERE ID = ", id));
}

ClippingSetTableRowTPXPtr ClippingSetTableRowTPX::FindForPosition(int32_t position) {
  return FirstRow(detail::WithID("SELECT * FROM clippingSetTable WHERE the_position = ", position));
}

int32_t ClippingSetTableRowTPX::GetTotalSetCount() {
  RecordSetPtr rs = SQLSelect(Statement{"SELECT * FROM clippingSetTable WHERE the_position >= 1", {}});
  return rs ? rs->RecordCount() : 0;
}

std::vector<ClippingSetTableRowTPXPtr> ClippingSetTableRowTPX::AllSets() {
  std::vector<ClippingSetTableRowTPXPtr> rows;
  RecordSetPtr rs = SQLSelect("SELECT * FROM clippingSetTable ORDER BY the_position");
  if (!rs) return rows;
  rs->MoveFirst();
  while (!rs->IsEOF()) {
    rows.push_back(std::make_shared<ClippingSetTableRowTPX>(rs));
    rs->MoveNext();
    YieldToNextThread();
  }
  return rows;
}

void ClippingSetTableRowTPX::CreationDate(const DatePtr& value) {
  detail::SetTracked(QueueFieldUpdates, "creationDateTime", mCreationDate, value, detail::Tracking::General);
}

void ClippingSetTableRowTPX::ModificationDate(const DatePtr& value) {
  detail::SetTracked(QueueFieldUpdates, "modificationDateTime", mModifcationDate, value, detail::Tracking::General);
}

void ClippingSetTableRowTPX::Name(const String& value) {
  detail::SetTracked(QueueFieldUpdates, "name", mName, value, detail::Tracking::General);
}

void ClippingSetTableRowTPX::Position(int32_t value) {
  detail::SetTracked(QueueFieldUpdates, "the_position", mPosition, value, detail::Tracking::General);
}

void ClippingSetTableRowTPX::BinCount(int32_t value) {
  detail::SetTracked(QueueFieldUpdates, "binCount", mBinCount, value, detail::Tracking::General);
}

}  // namespace ClippingDBManagerTPX
