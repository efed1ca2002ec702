// Flavor rows: queued column updates, Base64 columns and side files.
#include "store/ClippingFlavorRowTPX.h"

#include <utility>

#include "platform/codec/Codec.h"
#include "platform/files/RegularFile.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/RowSupport.h"
#include "store/SideFiles.h"

namespace ClippingDBManagerTPX {

namespace {

// The table every ID lookup and queued save of this file names.
constexpr const char* kTable = "clippingFlavorTable";

// Tries the stored name as an internet name, then its Base64 decoding, then accepts "US-ASCII" in
// either form; an empty or unknown name means no encoding.
TextEncodingPtr ResolveEncoding(const std::string& name) {
  if (name.empty()) return nullptr;
  if (TextEncodingPtr encoding = Encodings::GetFromInternetName(name)) return encoding;
  const std::string decoded = DecodeBase64(name);
  if (TextEncodingPtr encoding = Encodings::GetFromInternetName(decoded)) return encoding;
  if (decoded == "US-ASCII" || name == "US-ASCII") return Encodings::ASCII();
  return nullptr;
}

// The form a held encoding takes when queued: its internet name as text, or an empty Variant for
// none, the same forms Data queues as new values.
Variant EncodingValue(const TextEncodingPtr& encoding) {
  return encoding ? Variant(String(encoding->InternetName())) : Variant();
}

}  // namespace

ClippingFlavorRowTPX::ClippingFlavorRowTPX(const RecordSetPtr& record) {
  // Read runs inside ReadRecord, which turns a missing column into IncompleteDBRecordException;
  // the queues are then emptied so a freshly read row reports no change.
  rowsupport::ReadRecord("ClippingFlavorRowTPX", record, [&] { Read(record); });
  Queue.clear();
  QueueFieldUpdates = Dictionary();
}

void ClippingFlavorRowTPX::Read(const RecordSetPtr& record) {
  mID = rowsupport::RequiredID(record, kTable);
  mClippingTablePointer = rowsupport::RequiredField(record, "clippingTablePointer").IntegerValue();
  mType = rowsupport::RequiredField(record, "type").IntegerValue();
  mUTI = rowsupport::RequiredField(record, "uti").StringValue();
  // The encoding is resolved before the data because the decoded data takes it.
  mEncoding = ResolveEncoding(rowsupport::RequiredField(record, "the_data_encoding").StringValue().Bytes());
  mData = String(DecodeBase64(rowsupport::RequiredField(record, "the_data_b64").StringValue().Bytes()), mEncoding);
  mMD5digest = String(DecodeBase64(rowsupport::RequiredField(record, "the_data_MD5").StringValue().Bytes()));
  mDataFileType = rowsupport::RequiredField(record, "the_data_filetype").IntegerValue();
  const std::string fileName = rowsupport::RequiredField(record, "the_data_filename").StringValue().Bytes();
  // An empty file name means the data is inline in the_data_b64.
  if (!fileName.empty()) {
    // A name that would leave the bundle folder gives no child: the row is
    // then reported as incomplete. The name itself, never a link's target.
    mDataFile = StoreBundle()->TrueChild(fileName);
    if (!mDataFile) throw NilObjectException();
  }
  mFlags = rowsupport::RequiredField(record, "flags").IntegerValue();
}

void ClippingFlavorRowTPX::ChangeField(std::string_view column, const Variant& newValue, const Variant& heldValue,
                                       bool base64) {
  rowsupport::QueueChange(QueueFieldUpdates, column, newValue, heldValue, base64);
}

// A row with anything queued in either store counts as modified; Save does nothing otherwise.
bool ClippingFlavorRowTPX::Modified() const { return !Queue.empty() || QueueFieldUpdates.Count() > 0; }

int32_t ClippingFlavorRowTPX::ID() const { return mID; }

void ClippingFlavorRowTPX::Save() {
  if (!Modified()) return;
  rowsupport::SaveQueued(kTable, Queue, QueueFieldUpdates, mID, true);
}

void ClippingFlavorRowTPX::Delete() {
  // The row is deleted and committed before its side file goes, and the vacuum flag is set before
  // the commit, so an outermost commit here is followed by the vacuum.
  BeginTransaction();
  SQLExecute(rowsupport::WithID("DELETE FROM clippingFlavorTable WHERE ID = ", mID));
  gWantsVacuum = true;
  CommitTransaction(false);
  // A side file that will not go is only logged; the field is cleared either way.
  if (mDataFile) {
    mDataFile->Delete();
    if (mDataFile->Exists()) System::DebugLog("Can't delete file at " + mDataFile->NativePath());
    mDataFile.reset();
  }
}

ClippingFlavorRowTPXPtr ClippingFlavorRowTPX::Create(int32_t clippingID) {
  // Only the ID is inserted; the row is then read back, and the parent pointer goes through the
  // queue and Save like any later change. A row that can't be read back raises NilObjectException.
  const int32_t id = rowsupport::NextID(kTable);
  BeginTransaction();
  SQLExecute(StatementWithValues{"INSERT INTO clippingFlavorTable (ID) VALUES (?)", {SQLValue::Integer(id)}});
  CommitTransaction(false);
  ClippingFlavorRowTPXPtr row = FindForUID(id);
  if (!row) throw NilObjectException();
  row->ClippingTablePointer(clippingID);
  row->Save();
  return row;
}

ClippingFlavorRowTPXPtr ClippingFlavorRowTPX::FindForUID(int32_t id) {
  RecordSetPtr rs = SQLSelect(rowsupport::WithID("SELECT * FROM clippingFlavorTable WHERE ID = ", id));
  if (!rs || rs->RecordCount() == 0) return nullptr;
  return std::make_shared<ClippingFlavorRowTPX>(rs);
}

std::vector<ClippingFlavorRowTPXPtr> ClippingFlavorRowTPX::FindEntriesForParentUID(int32_t clippingID) {
  std::vector<ClippingFlavorRowTPXPtr> rows;
  RecordSetPtr rs =
      SQLSelect(rowsupport::WithID("SELECT * FROM clippingFlavorTable WHERE clippingTablePointer = ", clippingID));
  if (!rs) return rows;
  // One row per record; yielding after each lets other threads run during a long list. A failed
  // query gives an empty list.
  while (!rs->IsEOF()) {
    rows.push_back(std::make_shared<ClippingFlavorRowTPX>(rs));
    rs->MoveNext();
    YieldToNextThread();
  }
  return rows;
}

String ClippingFlavorRowTPX::Data() const {
  // A side file, when named, wins over the inline data; a read failure is logged and gives an
  // empty String.
  if (!mDataFile) return mData;
  try {
    return String(ReadRegularFile(mDataFile), mEncoding);
  } catch (const IOException& e) {
    System::DebugLog("Can't read file at " + mDataFile->NativePath() + " (" + e.Message + ")");
    return String();
  }
}

void ClippingFlavorRowTPX::Data(const String& value) {
  const TextEncodingPtr enc = value.Encoding();
  // At most kInlineLimit bytes stays inline: 2,048 bytes goes to the_data_b64, 2,049 to a side
  // file.
  if (value.LenB() <= kInlineLimit) {
    if (mDataFile) {
      // The old side file stays on disk; the row just stops naming it.
      QueueFieldUpdates.SetValue("the_data_filename", String(""));
      mDataFile.reset();
    }
    ChangeField("the_data_b64", value, mData, true);
    mData = value;
  } else {
    if (!mDataFile) {
      // The side file is named after the row's ID, so row 57 writes "57" in the bundle; the name
      // is queued only when the row had no file yet.
      const std::string name = std::to_string(mID);
      ChangeField("the_data_filename", String(name), String(""), false);
      mDataFile = StoreBundle()->TrueChild(name);
      if (!mDataFile) throw NilObjectException();
    }
    try {
      // A fresh file takes the name; what stood there unless a regular file
      // was no committed side file either.
      if (ReplaceRegularFile(mDataFile, value.Bytes())) {
        // The file is noted as uncommitted only when ReplaceRegularFile returns true; every write
        // is noted as written.
        NoteUncommittedSideFile(mDataFile);
      }
      NoteWrittenSideFile(mDataFile);
    } catch (const IOException& e) {
      // Going on would store a row naming a missing or partial file.
      const std::string message = "Can't write file at " + mDataFile->NativePath() + " (" + e.Message + ")";
      System::DebugLog(message);
      throw IOException(message, e.ErrorNumber);
    }
    // With the data in the file, the inline column is emptied.
    ChangeField("the_data_b64", String(""), mData, true);
    mData = String();
  }
  // Both paths reset the file type to 0.
  ChangeField("the_data_filetype", Variant(int32_t{0}), Variant(mDataFileType), false);
  mDataFileType = 0;

  if (!enc) {
    ChangeField("the_data_encoding", Variant(), EncodingValue(mEncoding), false);
  } else {
    ChangeField("the_data_encoding", String(enc->InternetName()), EncodingValue(mEncoding), false);
  }
  mEncoding = enc;

  // The digest covers the full data whichever way it is stored and is queued Base64-encoded.
  const String digest(MD5(value.Bytes()));
  ChangeField("the_data_MD5", digest, mMD5digest, true);
  mMD5digest = digest;
}

void ClippingFlavorRowTPX::ScrapType(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "type", mType, value);
}

void ClippingFlavorRowTPX::ClippingTablePointer(int32_t value) {
  rowsupport::SetTracked(QueueFieldUpdates, "clippingTablePointer", mClippingTablePointer, value);
}

void ClippingFlavorRowTPX::UTI(const String& value) {
  rowsupport::SetTracked(QueueFieldUpdates, "uti", mUTI, value);
}

void ClippingFlavorRowTPX::IsSystemTranslated(bool value) {
  // Bit 0 alone changes: flags 6 become 7 when set, and 7 become 6 when cleared.
  const int32_t flags = value ? (mFlags | 1) : (mFlags & ~1);
  ChangeField("flags", Variant(flags), Variant(mFlags), false);
  mFlags = flags;
}

}  // namespace ClippingDBManagerTPX
