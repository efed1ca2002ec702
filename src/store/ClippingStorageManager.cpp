// Writing whole clipping sets through the row classes, and the current set position.
#include "store/ClippingStorageManager.h"

#include <optional>

#include "exception/KeplaException.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/ClippingSetTableRowTPX.h"
#include "store/ClippingTableRowTPX.h"
#include "store/RowSupport.h"

namespace ClippingStorageManager {

using ClippingDBManagerTPX::ClippingFlavorRowTPX;
using ClippingDBManagerTPX::ClippingSetTableRowTPX;
using ClippingDBManagerTPX::ClippingTableRowTPX;

namespace {

// Every caller that needs the set's ID comes through here, so writing into a position with no
// stored set raises NilObjectException before any clipping row is made.
ClippingDBManagerTPX::ClippingSetTableRowTPXPtr RequireSet(int32_t setPosition) {
  auto row = ClippingSetTableRowTPX::FindForPosition(setPosition);
  if (!row) throw NilObjectException();
  return row;
}

}  // namespace

void StoreClippingSet(int32_t setPosition, const ClippingSetPtr& set) {
  if (!set) throw NilObjectException();
  // Delete removes the old set's clipping rows and their flavors first, so no clipping of the
  // replaced set is left pointing at its old ID.
  if (auto existing = ClippingSetTableRowTPX::FindForPosition(setPosition)) existing->Delete();

  // Create inserts the row and sets position, name and bin count; the model's dates are then set
  // on it and written by the Save below.
  auto row = ClippingSetTableRowTPX::Create(setPosition, set->GetName(), set->GetBinCount());
  if (!row) throw NilObjectException();
  row->CreationDate(set->GetCreationDateTime());
  row->ModificationDate(set->GetModificationDateTime());
  row->Save();

  // Only the occupied bins: the bin count may be far larger than the set.
  for (const auto& [position, clipping] : set->OccupiedBins()) {
    // Each bin goes through StoreClipping, which looks the set up again by position and runs in
    // its own nested transaction.
    StoreClipping(setPosition, position, clipping);
    YieldToNextThread();
  }

  row->ModificationDate(set->GetModificationDateTime());
  row->Save();
}

// Replaces the clipping at the position: an existing row there is deleted with its flavors, then
// the new row and flavors are written, all in one nested transaction that also saves the set's
// modification date.
void StoreClipping(int32_t setPosition, int32_t clippingPosition, const ClippingPtr& clipping) {
  ClippingDBManagerTPX::BeginTransaction();
  auto setRow = RequireSet(setPosition);
  if (auto existing = ClippingTableRowTPX::FindForPositionWithinParent(setRow->ID(), clippingPosition)) {
    existing->Delete();
  }
  StoreClippingFlavors(setPosition, clippingPosition, clipping);
  setRow->ModificationDate(clipping->GetModificationDateTime());
  setRow->Save();
  ClippingDBManagerTPX::CommitTransaction(false);
}

// Writes the clipping row itself as well as one flavor row per flavor, and deletes nothing first,
// so called alone at an occupied position it adds a second row there.
void StoreClippingFlavors(int32_t setPosition, int32_t clippingPosition, const ClippingPtr& clipping) {
  auto setRow = RequireSet(setPosition);
  if (!clipping) throw NilObjectException();
  auto row = ClippingTableRowTPX::Create(setRow->ID(), clippingPosition);
  if (!row) throw NilObjectException();
  row->CreationDate(clipping->GetCreationDateTime());
  row->ModificationDate(clipping->GetModificationDateTime());
  row->Name(clipping->GetName());
  row->PreviewStyle(clipping->GetPreviewStyle());
  row->Type(clipping->GetType());
  if (!clipping->GetFileAlias().IsEmpty()) row->FileAlias(clipping->GetFileAlias());
  row->Save();

  const int32_t flavorCount = clipping->GetFlavorCount();
  // Flavors are read by 1-based position, 1 through the count; a count of 0 leaves the clipping
  // row alone without flavors.
  for (int32_t position = 1; position <= flavorCount; ++position) {
    ClippingFlavorPtr flavor = clipping->GetFlavorAtPosition(position);
    if (!flavor) throw NilObjectException();
    auto flavorRow = ClippingFlavorRowTPX::Create(row->ID());
    if (!flavorRow) throw NilObjectException();
    flavorRow->UTI(flavor->GetUTI(false));
    flavorRow->ScrapType(flavor->GetScrapType(true));
    flavorRow->Data(flavor->GetData());
    flavorRow->IsSystemTranslated(flavor->IsSystemTranslated());
    flavorRow->Save();
    YieldToNextThread();
  }
}

void StoreClippingSetName(int32_t setPosition, const String& name) {
  auto row = RequireSet(setPosition);
  row->Name(name);
  row->Save();
}

namespace {

// The stored current position, 0 when the settings table has no row; none when
// the stored value is no 32-bit integer (a wrapped one could name a set the
// stored value does not).
std::optional<int32_t> StoredCurrentPosition() {
  // Only the first record is read; any further settings rows are ignored here, though
  // StoreCurrentClippingSetPosition writes them all.
  RecordSetPtr rs = ClippingDBManagerTPX::SQLSelect(StatementWithValues{"SELECT * FROM clippingsSettingsTable", {}});
  if (!rs || rs->RecordCount() == 0) return 0;
  rs->MoveFirst();
  DatabaseFieldPtr field = rs->Field("currentClippingSetPosition");
  if (!field) throw NilObjectException();
  // A NULL column reads as 0, the same as an empty table.
  return ClippingDBManagerTPX::rowsupport::Int32Field(*field);
}

}  // namespace

int32_t GetCurrentClippingSetPosition() { return StoredCurrentPosition().value_or(0); }

void StoreCurrentClippingSetPosition(int32_t position) {
  ClippingDBManagerTPX::BeginTransaction();
  // WithID appends "?" and binds the position as its value, so the statement runs with no WHERE
  // clause.
  ClippingDBManagerTPX::SQLExecute(ClippingDBManagerTPX::rowsupport::WithID(
      "UPDATE clippingsSettingsTable SET currentClippingSetPosition = ", position));
  ClippingDBManagerTPX::CommitTransaction(false);
}

void ValidateDB() {
  const std::optional<int32_t> current = StoredCurrentPosition();
  // A stored value that is not a 32-bit integer goes straight to the search, as does one naming no
  // set.
  if (current && ClippingSetTableRowTPX::FindForPosition(*current)) return;
  int32_t position = -1;
  // Stops at the first position holding a set; with sets only at 0 and 3 it tests -1, then stops
  // at 0. When it runs out it leaves position at 1000 untested, which the check below covers.
  while (position < 1000 && !ClippingSetTableRowTPX::FindForPosition(position)) {
    ++position;
    YieldToNextThread();
  }
  if (!ClippingSetTableRowTPX::FindForPosition(position)) {
    Exceptions::RaiseException("Can not locate a valid clipping set");
  }
  StoreCurrentClippingSetPosition(position);
}

}  // namespace ClippingStorageManager
