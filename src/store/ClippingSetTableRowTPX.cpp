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

// None when the query fails or matches nothing; otherwise a row from the first record.
ClippingSetTableRowTPXPtr FirstRow(const StatementWithValues& query) {
  RecordSetPtr rs = SQLSelect(query);
  if (!rs || rs->RecordCount() == 0) return nullptr;
  return std::make_shared<ClippingSetTableRowTPX>(rs);
}

}  // namespace

ClippingSetTableRowTPX::ClippingSetTableRowTPX(const RecordSetPtr& record) {
  // Unlike flavor rows, the fields are read straight from the record with no ReadRecord wrapper;
  // the queues are emptied after so the new row reports no change.
  mID = rowsupport::RequiredID(record, kTable);
  mCreationDate = rowsupport::RequiredField(record, "creationDateTime").DateValue();
  mModifcationDate = rowsupport::RequiredField(record, "modificationDateTime").DateValue();
  mPosition = rowsupport::RequiredField(record, "the_position").IntegerValue();
  mName = rowsupport::RequiredField(record, "name").StringValue();
  mBinCount = rowsupport::RequiredField(record, "binCount").IntegerValue();
  Queue.clear();
  QueueFieldUpdates = Dictionary();
}

bool ClippingSetTableRowTPX::Modified() const { return !Queue.empty() || QueueFieldUpdates.Count() > 0; }

int32_t ClippingSetTableRowTPX::ID() const { return mID; }

void ClippingSetTableRowTPX::Save() {
  // A modified row has its modification date stamped first, so that date is queued and written in
  // the same save.
  if (!Modified()) return;
  ModificationDate(std::make_shared<Date>());
  rowsupport::SaveQueued(kTable, Queue, QueueFieldUpdates, mID, false);
}

void ClippingSetTableRowTPX::Delete() {
  // The set's clippings are deleted one by one before the set row itself; a failed lookup raises
  // NilObjectException.
  const auto clippings = ClippingTableRowTPX::FindEntriesForParentUID(mID);
  if (!clippings) throw NilObjectException();
  for (const ClippingTableRowTPXPtr& clipping : *clippings) {
    clipping->Delete();
    YieldToNextThread();
  }
  BeginTransaction();
  SQLExecute(rowsupport::WithID("DELETE FROM clippingSetTable WHERE ID = ", mID));
  CommitTransaction(false);
  // The flag is set after the commit, so this commit vacuums only when an earlier deletion already
  // set it; it stays set for every later outermost commit.
  gWantsVacuum = true;
}

ClippingSetTableRowTPXPtr ClippingSetTableRowTPX::Create(int32_t position, const String& name, int32_t binCount) {
  // The ID is taken before the transaction; the insert stores it with two UTC timestamps so the
  // row reads back with its date columns filled.
  const int32_t id = rowsupport::NextID(kTable);
  BeginTransaction();
  const std::string created = Now()->SQLDateTime();
  const std::string modified = Now()->SQLDateTime();
  SQLExecute(
      StatementWithValues{"INSERT INTO clippingSetTable (ID,creationDateTime,modificationDateTime) VALUES (?,?,?)",
                          {SQLValue::Integer(id), SQLValue::Text(created), SQLValue::Text(modified)}});
  CommitTransaction(false);
  ClippingSetTableRowTPXPtr row = FindForUID(id);
  if (!row) throw NilObjectException();
  // The remaining values go through the setters' queue; Save then stamps the modification date
  // again before writing them all.
  row->Name(name);
  row->CreationDate(std::make_shared<Date>());
  row->ModificationDate(std::make_shared<Date>());
  row->Position(position);
  row->BinCount(binCount);
  row->Save();
  return row;
}

ClippingSetTableRowTPXPtr ClippingSetTableRowTPX::FindForUID(int32_t id) {
  return FirstRow(rowsupport::WithID("SELECT * FROM clippingSetTable WHERE ID = ", id));
}

ClippingSetTableRowTPXPtr ClippingSetTableRowTPX::FindForPosition(int32_t position) {
  // When several rows share a position the first record returned wins.
  return FirstRow(rowsupport::WithID("SELECT * FROM clippingSetTable WHERE the_position = ", position));
}

int32_t ClippingSetTableRowTPX::GetTotalSetCount() {
  // Counts only rows at position 1 or above; 0 when the query fails.
  RecordSetPtr rs = SQLSelect(StatementWithValues{"SELECT * FROM clippingSetTable WHERE the_position >= 1", {}});
  return rs ? rs->RecordCount() : 0;
}

std::vector<ClippingSetTableRowTPXPtr> ClippingSetTableRowTPX::AllSets() {
  std::vector<ClippingSetTableRowTPXPtr> rows;
  // Every row, by position, including those below 1 that GetTotalSetCount leaves out; an empty
  // list when the query fails.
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
  rowsupport::SetTracked(QueueFieldUpdates, "creationDateTime", mCreationDate, value, rowsupport::Tracking::General);
}

void ClippingSetTableRowTPX::ModificationDate(const DatePtr& value) {
  rowsupport::SetTracked(QueueFieldUpdates, "modificationDateTime", mModifcationDate, value,
                         rowsupport::Tracking::General);
}

void ClippingSetTableRowTPX::Name(const String& value) {
  rowsupport::SetTracked(QueueFieldUpdates, "name", mName, value, rowsupport::Tracking::General);
}

void ClippingSetTableRowTPX::Position(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "the_position", mPosition, value, rowsupport::Tracking::General);
}

void ClippingSetTableRowTPX::BinCount(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "binCount", mBinCount, value, rowsupport::Tracking::General);
}

}  // namespace ClippingDBManagerTPX
