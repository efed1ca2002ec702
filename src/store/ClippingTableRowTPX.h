// A row of clippingTable: one clipping of a stored set.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Date.h"
#include "platform/text/Text.h"
#include "platform/text/Variant.h"

namespace ClippingDBManagerTPX {

class ClippingTableRowTPX;
using ClippingTableRowTPXPtr = std::shared_ptr<ClippingTableRowTPX>;

class ClippingTableRowTPX {
 public:
  // Fills the row from the current record. A missing column raises
  // IncompleteDBRecordException; no record set raises NilObjectException.
  explicit ClippingTableRowTPX(const RecordSetPtr& record);

  // Stamps the modification date and writes the queued changes; does
  // nothing when nothing is queued.
  void Save();
  bool Modified() const;
  // Deletes the clipping's flavor rows, then the row.
  void Delete();
  int32_t ID() const;

  // The set's clipping rows by position. Any failure tells the user the
  // store is outdated, requests the quit and gives none.
  static std::optional<std::vector<ClippingTableRowTPXPtr>> FindEntriesForParentUID(int32_t setID);
  static ClippingTableRowTPXPtr FindForUID(int32_t id);
  static ClippingTableRowTPXPtr FindForPositionWithinParent(int32_t setID, int32_t position);
  // Inserts a row with the next ID at the set's position, saved.
  static ClippingTableRowTPXPtr Create(int32_t setID, int32_t position);

  // Date getters return the row's own object.
  const DatePtr& CreationDate() const { return mCreationDate; }
  void CreationDate(const DatePtr& value);
  const DatePtr& ModificationDate() const { return mModifcationDate; }
  void ModificationDate(const DatePtr& value);
  const String& Name() const { return mName; }
  void Name(const String& value);
  int32_t Position() const { return mPosition; }
  void Position(int32_t value);
  int32_t PreviewStyle() const { return mPreviewStyle; }
  void PreviewStyle(int32_t value);
  int32_t Type() const { return mType; }
  void Type(int32_t value);
  // Raw alias bytes; stored as Base64.
  const String& FileAlias() const { return mFileAlias; }
  void FileAlias(const String& value);
  int32_t ClippingSetTablePointer() const { return mClippingSetTablePointer; }
  void ClippingSetTablePointer(int32_t value);

 private:
  void Read(const RecordSetPtr& record);

  int32_t mID = 0;
  DatePtr mCreationDate;
  DatePtr mModifcationDate;
  String mName;
  int32_t mPosition = 0;
  int32_t mPreviewStyle = 0;
  Dictionary QueueFieldUpdates;
  std::vector<StatementWithValues> Queue;
  int32_t mType = 0;
  String mFileAlias;
  int32_t mClippingSetTablePointer = 0;
};

}  // namespace ClippingDBManagerTPX
