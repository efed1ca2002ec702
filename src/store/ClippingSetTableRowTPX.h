// A row of clippingSetTable: one stored clipping set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Date.h"
#include "platform/text/Text.h"
#include "platform/text/Variant.h"

namespace ClippingDBManagerTPX {

class ClippingSetTableRowTPX;
using ClippingSetTableRowTPXPtr = std::shared_ptr<ClippingSetTableRowTPX>;

class ClippingSetTableRowTPX {
 public:
  // Fills the row from the current record; a missing column raises
  // NilObjectException.
  explicit ClippingSetTableRowTPX(const RecordSetPtr& record);

  // Stamps the modification date and writes the queued changes; does
  // nothing when nothing is queued.
  void Save();
  bool Modified() const;
  // Deletes the set's clipping rows (with their flavors), then the row.
  void Delete();
  int32_t ID() const;

  // Inserts a row with the next ID and sets position, name and bin count.
  static ClippingSetTableRowTPXPtr Create(int32_t position, const String& name, int32_t binCount);
  static ClippingSetTableRowTPXPtr FindForUID(int32_t id);
  // The number of rows at positions 1 and up.
  static int32_t GetTotalSetCount();
  // The first row the database gives at the position, or none.
  static ClippingSetTableRowTPXPtr FindForPosition(int32_t position);
  // Every row, by position.
  static std::vector<ClippingSetTableRowTPXPtr> AllSets();

  // Date getters return the row's own object.
  const DatePtr& CreationDate() const { return mCreationDate; }
  void CreationDate(const DatePtr& value);
  const DatePtr& ModificationDate() const { return mModifcationDate; }
  void ModificationDate(const DatePtr& value);
  const String& Name() const { return mName; }
  void Name(const String& value);
  int32_t Position() const { return mPosition; }
  void Position(int32_t value);
  int32_t BinCount() const { return mBinCount; }
  void BinCount(int32_t value);

 private:
  int32_t mID = 0;
  DatePtr mCreationDate;
  DatePtr mModifcationDate;
  String mName;
  int32_t mPosition = 0;
  int32_t mBinCount = 0;
  Dictionary QueueFieldUpdates;
  std::vector<StatementWithValues> Queue;
};

}  // namespace ClippingDBManagerTPX
