// A row of clippingFlavorTable: one data representation of one clipping,
// with data above 2,048 bytes kept in a side file in the store's bundle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FolderItem.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Text.h"
#include "platform/text/Variant.h"

namespace ClippingDBManagerTPX {

class ClippingFlavorRowTPX;
using ClippingFlavorRowTPXPtr = std::shared_ptr<ClippingFlavorRowTPX>;

class ClippingFlavorRowTPX {
 public:
  // Fills the row from the current record. A missing column (or a side-file
  // name that names nothing inside the bundle) raises
  // IncompleteDBRecordException; no record set raises NilObjectException.
  explicit ClippingFlavorRowTPX(const RecordSetPtr& record);

  // Writes the queued column changes, one UPDATE each, in one nested transaction.
  void Save();
  bool Modified() const;
  // Deletes the stored row, then its side file.
  void Delete();
  int32_t ID() const;

  // Inserts a row with the next ID owned by the clipping row, saved.
  static ClippingFlavorRowTPXPtr Create(int32_t clippingID);
  static ClippingFlavorRowTPXPtr FindForUID(int32_t id);
  // Every flavor row of the clipping row, in the database's order.
  static std::vector<ClippingFlavorRowTPXPtr> FindEntriesForParentUID(int32_t clippingID);

  // The inline data or the side file's contents (empty when it can't be read).
  String Data() const;
  // Data above 2,048 bytes is written to the side file at once; a side file
  // that cannot be written raises IOException naming its path.
  void Data(const String& value);
  int32_t ScrapType() const { return mType; }
  void ScrapType(int32_t value);
  int32_t ClippingTablePointer() const { return mClippingTablePointer; }
  void ClippingTablePointer(int32_t value);
  // 16 raw bytes, or empty.
  const String& MD5digest() const { return mMD5digest; }
  const String& UTI() const { return mUTI; }
  void UTI(const String& value);
  bool IsSystemTranslated() const { return (mFlags & 1) != 0; }
  void IsSystemTranslated(bool value);

  // Side files are kept for data longer than this many bytes.
  static constexpr size_t kInlineLimit = 2048;

 private:
  void ChangeField(std::string_view column, const Variant& newValue, const Variant& heldValue, bool base64);
  void Read(const RecordSetPtr& record);

  int32_t mID = 0;
  String mData;
  Dictionary QueueFieldUpdates;
  std::vector<StatementWithValues> Queue;
  int32_t mType = 0;
  int32_t mClippingTablePointer = 0;
  FolderItemPtr mDataFile;
  int32_t mDataFileType = 0;
  String mMD5digest;
  String mUTI;
  TextEncodingPtr mEncoding;
  int32_t mFlags = 0;
};

}  // namespace ClippingDBManagerTPX
