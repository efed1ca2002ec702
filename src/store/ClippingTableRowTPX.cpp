// Clipping rows: queued column updates, and deletion with their flavors.
#include "store/ClippingTableRowTPX.h"

#include "platform/codec/Codec.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/RowSupport.h"

namespace ClippingDBManagerTPX {

namespace {
// The table name the shared routines use for IDs, saves and error texts.
constexpr const char* kTable = "clippingTable";
}  // namespace

ClippingTableRowTPX::ClippingTableRowTPX(const RecordSetPtr& record) {
  // ReadRecord turns Read's NilObjectException into IncompleteDBRecordException when only a column
  // is missing.
  rowsupport::ReadRecord("ClippingTableRowTPX", record, [&] { Read(record); });
  // Read assigns the members directly, not through the setters, and the queues are emptied here,
  // so a row just read reports Modified() as false.
  Queue.clear();
  QueueFieldUpdates = Dictionary();
}

void ClippingTableRowTPX::Read(const RecordSetPtr& record) {
  mID = rowsupport::RequiredID(record, kTable);
  mClippingSetTablePointer = rowsupport::RequiredField(record, "clippingSetTablePointer").IntegerValue();
  mCreationDate = rowsupport::RequiredField(record, "creationDateTime").DateValue();
  mModifcationDate = rowsupport::RequiredField(record, "modificationDateTime").DateValue();
  mPosition = rowsupport::RequiredField(record, "the_position").IntegerValue();
  mName = rowsupport::RequiredField(record, "name").StringValue();
  mPreviewStyle = rowsupport::RequiredField(record, "previewStyle").IntegerValue();
  mType = rowsupport::RequiredField(record, "type").IntegerValue();
  // The column holds Base64 text; the decoded bytes are held, matching what FileAlias queues back
  // as Base64.
  mFileAlias = String(DecodeBase64(rowsupport::RequiredField(record, "fileAlias_b64").StringValue().Bytes()));
}

// Either a queued statement or a queued column change makes the row count as modified.
bool ClippingTableRowTPX::Modified() const { return !Queue.empty() || QueueFieldUpdates.Count() > 0; }

int32_t ClippingTableRowTPX::ID() const { return mID; }

void ClippingTableRowTPX::Save() {
  if (!Modified()) return;
  // The stamp comes only after the check, so a save with changes also writes the current time as
  // modification date, and a save without changes writes nothing.
  ModificationDate(std::make_shared<Date>());
  // With nullForm false every value, absent ones included, is bound as text.
  rowsupport::SaveQueued(kTable, Queue, QueueFieldUpdates, mID, false);
}

void ClippingTableRowTPX::Delete() {
  // Flavor rows are found by this row's ID and each deleted before the clipping row, so none is
  // left naming a deleted clipping.
  const std::vector<ClippingFlavorRowTPXPtr> flavors = ClippingFlavorRowTPX::FindEntriesForParentUID(mID);
  for (const ClippingFlavorRowTPXPtr& flavor : flavors) {
    flavor->Delete();
    YieldToNextThread();
  }
  BeginTransaction();
  // WithID binds mID to the prepared "DELETE FROM clippingTable WHERE ID = ?" shape.
  SQLExecute(rowsupport::WithID("DELETE FROM clippingTable WHERE ID = ", mID));
  CommitTransaction(false);
  gWantsVacuum = true;
}

// An empty vector comes back when the set has no rows or the select gives no record set.
std::optional<std::vector<ClippingTableRowTPXPtr>> ClippingTableRowTPX::FindEntriesForParentUID(int32_t setID) {
  try {
    std::vector<ClippingTableRowTPXPtr> rows;
    RecordSetPtr rs = SQLSelect(
        StatementWithValues{"SELECT * FROM clippingTable WHERE clippingSetTablePointer = ? ORDER BY the_position",
                            {SQLValue::Integer(setID)}});
    if (rs) {
      while (!rs->IsEOF()) {
        rows.push_back(std::make_shared<ClippingTableRowTPX>(rs));
        rs->MoveNext();
        YieldToNextThread();
      }
    }
    return rows;
  } catch (const EndException&) {
    // Rethrown unchanged so that quit is not turned into the outdated-store message.
    throw;  // a quit already requested while the store was opened
  } catch (...) {
    MsgBox("oudated clipping db - please delete");
    HandleQuit();
  }
}

ClippingTableRowTPXPtr ClippingTableRowTPX::FindForUID(int32_t id) {
  RecordSetPtr rs = SQLSelect(rowsupport::WithID("SELECT * FROM clippingTable WHERE ID = ", id));
  // nullptr when no row has the ID; otherwise the row reads the current, first record.
  if (!rs || rs->RecordCount() == 0) return nullptr;
  return std::make_shared<ClippingTableRowTPX>(rs);
}

ClippingTableRowTPXPtr ClippingTableRowTPX::FindForPositionWithinParent(int32_t setID, int32_t position) {
  RecordSetPtr rs = SQLSelect(
      StatementWithValues{"SELECT * FROM clippingTable WHERE clippingSetTablePointer = ? AND the_position = ?",
                          {SQLValue::Integer(setID), SQLValue::Integer(position)}});
  // When several rows share the set and position, the first record the database gives is used.
  if (!rs || rs->RecordCount() == 0) return nullptr;
  return std::make_shared<ClippingTableRowTPX>(rs);
}

ClippingTableRowTPXPtr ClippingTableRowTPX::Create(int32_t setID, int32_t position) {
  // The ID, the highest plus one, is taken before the transaction opens.
  const int32_t id = rowsupport::NextID(kTable);
  BeginTransaction();
  const std::string created = Now()->SQLDateTime();
  const std::string modified = Now()->SQLDateTime();
  // Only the ID and both dates go into the INSERT; the other columns are filled through the
  // setters and written by the Save below.
  SQLExecute(StatementWithValues{"INSERT INTO clippingTable (ID,creationDateTime,modificationDateTime) VALUES (?,?,?)",
                       {SQLValue::Integer(id), SQLValue::Text(created), SQLValue::Text(modified)}});
  CommitTransaction(false);
  // Read back so the members hold what the database stored, letting the setters below compare
  // against those values and queue only differences.
  ClippingTableRowTPXPtr row = FindForUID(id);
  if (!row) throw NilObjectException();
  row->ClippingSetTablePointer(setID);
  row->CreationDate(std::make_shared<Date>());
  row->FileAlias(String(""));
  row->ModificationDate(std::make_shared<Date>());
  row->Position(position);
  // This Save also stamps and writes the current modification date with the set pointer, alias and
  // position.
  row->Save();
  return row;
}

void ClippingTableRowTPX::CreationDate(const DatePtr& value) {
  rowsupport::SetTracked(QueueFieldUpdates, "creationDateTime", mCreationDate, value);
}

void ClippingTableRowTPX::ModificationDate(const DatePtr& value) {
  rowsupport::SetTracked(QueueFieldUpdates, "modificationDateTime", mModifcationDate, value);
}

void ClippingTableRowTPX::Name(const String& value) {
  rowsupport::SetTracked(QueueFieldUpdates, "name", mName, value);
}

void ClippingTableRowTPX::Position(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "the_position", mPosition, value);
}

void ClippingTableRowTPX::PreviewStyle(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "previewStyle", mPreviewStyle, value);
}

void ClippingTableRowTPX::Type(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "type", mType, value);
}

void ClippingTableRowTPX::FileAlias(const String& value) {
  // The held value stays the raw bytes; only the queued value is Base64 text in lines of 76
  // characters.
  rowsupport::SetTracked(QueueFieldUpdates, "fileAlias_b64", mFileAlias, value, rowsupport::Tracking::Base64);
}

void ClippingTableRowTPX::ClippingSetTablePointer(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "clippingSetTablePointer", mClippingSetTablePointer, value);
}

}  // namespace ClippingDBManagerTPX
