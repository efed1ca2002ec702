// The version-4 reader: seven queries over the converted database.
#include "import/v4Storage.h"

#include <functional>
#include <string>

#include "import/FileUtilities.h"
#include "import/TextUtilities.h"
#include "model/ClippingFlavor.h"
#include "model/OSTypeUtilities.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"

namespace v4Storage {

VDatabasePtr clippingsDatabase;

namespace {

constexpr int64_t kCacheSize = 5 * 1024 * 1024;
// The two column names that are always quoted.
const std::string kPositionColumn = "\"position\"";
const std::string kDataColumn = "\"data\"";

// The kit's defaults: cursor location 1, lock type 2, direction 1. The
// queries differ only by their numbers: bound, each shape prepares once.
VCursorPtr Select(const StatementWithValues& query) {
  if (!clippingsDatabase) throw NilObjectException("No version-4 database is open");
  return clippingsDatabase->SqlSelect(query, 1, 2, 1);
}

SQLValue Number(int32_t value) { return SQLValue::Integer(value); }

// Record IDs are unsigned in the file and come out of the kit as the same bits
// in a signed number: bound back as read, an ID of 2^31 or more names its record.
SQLValue RecordID(int32_t id) { return SQLValue::Integer(static_cast<uint32_t>(id)); }

template <typename T>
const std::shared_ptr<T>& Required(const std::shared_ptr<T>& object, const char* what) {
  if (!object) throw NilObjectException(std::string("No ") + what);
  return object;
}

// One flavor's bytes, moved out of their cursor. Read by record ID, one row:
// no sort sees them.
std::string FlavorBytes(int32_t flavorID) {
  auto cursor = Select({"SELECT " + kDataColumn + " FROM clippingFlavorTable WHERE RecID=?", {RecordID(flavorID)}});
  return Required(Required(cursor, "cursor")->BlobField(1), "field")->TakeRawData();
}

enum class SetColumnKind { kRecordID, kPosition };

// One column of every set row, in the order the set table gives them: the record
// ID (unsigned in the file) or the position.
List<int32_t> SetColumn(SetColumnKind kind) {
  List<int32_t> values;
  auto cursor = Select({"SELECT RecID, " + kPositionColumn + " FROM clippingSetTable", {}});
  Required(cursor, "cursor");
  std::function<int32_t()> value;
  if (kind == SetColumnKind::kRecordID) {
    value = [field = cursor->ULongField(1)] { return Required(field, "field")->Value(); };
  } else {
    value = [field = cursor->LongField(2)] { return Required(field, "field")->Value(); };
  }
  if (cursor->FirstRecord()) {
    do {
      values.Append(value());
      YieldToNextThread();
    } while (cursor->NextRecord());
  }
  return values;
}

}  // namespace

void Initialize() {
  Valentina::Init(kCacheSize);
  if (Valentina::CacheSize() == 0) {
    MsgBox("Valentina was not initialized!");
    HandleQuit();
  }
}

bool OpenDatabase(const FolderItemPtr& file) {
  try {
    if (Required(file, "database file")->Exists()) {
      // An earlier database object is released, not closed first.
      clippingsDatabase = std::make_shared<VDatabase>(1);
      clippingsDatabase->Open(file);
      clippingsDatabase->DateFormat = 2;
      clippingsDatabase->DateSep = "-";
      clippingsDatabase->TimeSep = ":";
    }
    return clippingsDatabase != nullptr;
  } catch (const RuntimeException&) {
    return false;
  }
}

void CloseDatabase() {
  if (!clippingsDatabase) return;
  clippingsDatabase->Close();
  clippingsDatabase.reset();
}

void Finalize() { CloseDatabase(); }

List<int32_t> GetClippingSetPositions() { return SetColumn(SetColumnKind::kPosition); }

List<int32_t> GetClippingSetRecordIDs() { return SetColumn(SetColumnKind::kRecordID); }

namespace {

// The set that the query's first record describes, with all its clippings.
// Each clipping is read by its record ID: a position names a set or a bin only
// while no other one shares it.
ClippingSetPtr ReadClippingSet(const StatementWithValues& query) {
  auto set = std::make_shared<ClippingSet>();
  auto setCursor = Select(query);
  Required(setCursor, "cursor");
  auto recordID = setCursor->ULongField(1);
  auto created = setCursor->DateTimeField(2);
  auto modified = setCursor->DateTimeField(3);
  auto name = setCursor->BlobField(4);
  auto binCount = setCursor->LongField(5);
  set->SetCreationDateTime(DateTimeFieldConvertedToDate(created));
  set->SetModificationDateTime(DateTimeFieldConvertedToDate(modified));
  set->SetName(Required(name, "field")->ReadRawData());
  set->SetBinCount(Required(binCount, "field")->Value());

  auto clippings = Select({"SELECT " + kPositionColumn +
                               ", RecID FROM clippingTable WHERE clippingSetPointer=? ORDER BY " + kPositionColumn,
                           {RecordID(Required(recordID, "field")->Value())}});
  auto position = Required(clippings, "cursor")->LongField(1);
  auto clippingID = clippings->ULongField(2);
  if (clippings->FirstRecord()) {
    do {
      const int32_t p = Required(position, "field")->Value();
      if (set->GetBinCount() < p) set->SetBinCount(p);
      set->SetClipping(p, GetClippingForRecordID(Required(clippingID, "field")->Value()));
      YieldToNextThread();
    } while (clippings->NextRecord());
  }
  return set;
}

const std::string kSetQuery =
    "SELECT RecID, creationDateTime, modificationDateTime, name, binCount FROM clippingSetTable WHERE ";

}  // namespace

ClippingSetPtr GetClippingSet(int32_t setPosition) {
  return ReadClippingSet({kSetQuery + kPositionColumn + "=?", {Number(setPosition)}});
}

ClippingSetPtr GetClippingSetForRecordID(int32_t recordID) {
  return ReadClippingSet({kSetQuery + "RecID=?", {RecordID(recordID)}});
}

int32_t GetClippingRecordID(int32_t setPosition, int32_t clippingPosition) {
  // Joined on the clipping's set: the position conditions alone would pair
  // every set at the set position with every clipping at the clipping
  // position, whichever set it belongs to.
  auto cursor = Select({"SELECT clippingTable.RecID FROM clippingSetTable, clippingTable WHERE clippingSetTable." +
                            kPositionColumn + "=? AND clippingTable." + kPositionColumn +
                            "=? AND clippingTable.clippingSetPointer=clippingSetTable.RecID",
                        {Number(setPosition), Number(clippingPosition)}});
  return Required(Required(cursor, "cursor")->ULongField(1), "field")->Value();
}

ClippingPtr GetClipping(int32_t setPosition, int32_t clippingPosition) {
  return GetClippingForRecordID(GetClippingRecordID(setPosition, clippingPosition));
}

ClippingPtr GetClippingForRecordID(int32_t id) {
  auto cursor = Select(
      {"SELECT creationDateTime, modificationDateTime, name, previewStyle, type FROM clippingTable WHERE RecID=?",
       {RecordID(id)}});
  Required(cursor, "cursor");
  auto created = cursor->DateTimeField(1);
  auto modified = cursor->DateTimeField(2);
  auto name = cursor->BlobField(3);
  auto previewStyle = cursor->ByteField(4);
  auto kind = cursor->ByteField(5);
  auto clipping = std::make_shared<Clipping>(Required(kind, "field")->Value());
  clipping->SetCreationDateTime(DateTimeFieldConvertedToDate(created));
  clipping->SetModificationDateTime(DateTimeFieldConvertedToDate(modified));
  clipping->SetName(Required(name, "field")->ReadRawData().DefineEncoding(Encodings::UTF8()));
  clipping->SetPreviewStyle(Required(previewStyle, "field")->Value());
  switch (clipping->GetType()) {
    case 1: RetrieveClippingFlavors(id, clipping); break;
    case 2: RetrieveClippingFileAlias(id, clipping); break;
    default: break;  // a kind without meaning: neither flavors nor alias
  }
  return clipping;
}

void RetrieveClippingFlavors(int32_t recordID, ClippingPtr& clipping) {
  // The sort by position takes only the keys: SQLite may sort through a
  // temporary tree that holds whole rows, and so several copies of each
  // flavor's bytes at once.
  auto cursor = Select(
      {"SELECT RecID, type FROM clippingFlavorTable WHERE clippingPointer=? ORDER BY " + kPositionColumn,
       {RecordID(recordID)}});
  Required(cursor, "cursor");
  auto flavorID = cursor->ULongField(1);
  auto type = cursor->ULongField(2);
  const int32_t utxt = OSTypeUtilities::OSType(String("utxt"));
  if (cursor->FirstRecord()) {
    do {
      auto flavor = std::make_shared<ClippingFlavor>();
      const int32_t scrapType = Required(type, "field")->Value();
      // The bytes leave the cursor and are swapped where they stand: a large
      // flavor is held once, by the flavor.
      std::string bytes = FlavorBytes(Required(flavorID, "field")->Value());
      if (scrapType == utxt) {
        TextUtilities::SwapUTF16UnitsInPlace(bytes);
        flavor->SetDataAndScrapType(String(std::move(bytes), Encodings::UTF16()), scrapType);
      } else {
        flavor->SetDataAndScrapType(String(std::move(bytes)), scrapType);
      }
      Required(clipping, "clipping")->AppendFlavor(flavor);
      YieldToNextThread();
    } while (cursor->NextRecord());
  }
}

void RetrieveClippingFileAlias(int32_t recordID, ClippingPtr& clipping) {
  auto cursor = Select({"SELECT fileAlias FROM clippingTable WHERE RecID=?", {RecordID(recordID)}});
  auto alias = Required(Required(cursor, "cursor")->BlobField(1), "field");
  Required(clipping, "clipping")->SetFileAlias(alias->ReadRawData());
  clipping->SetFileAlias(FileUtilities::SwitchFileAliasEndianness(clipping->GetFileAlias()));
}

DatePtr DateTimeFieldConvertedToDate(const VDateTimePtr& field) {
  Required(field, "field");
  auto date = std::make_shared<Date>();
  // Day 1 first: otherwise today's day of month could roll a shorter month
  // over (the 31st of a February is in March) before the day is set.
  date->SetDay(1);
  date->SetYear(field->Year());
  date->SetMonth(field->Month());
  date->SetDay(field->Day());
  date->SetHour(field->Hour());
  date->SetMinute(field->Minute());
  date->SetSecond(field->Second());
  return date;
}

}  // namespace v4Storage
