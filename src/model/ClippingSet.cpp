// A named clipping set and the scans over its bins.
#include "model/ClippingSet.h"

#include <iterator>

#include "platform/runtime/RuntimeException.h"

// Two make_shared calls give two separate objects, so a change made through one date leaves the
// other alone.
ClippingSet::ClippingSet() {
  creationDateTime = std::make_shared<Date>();
  modificationDateTime = std::make_shared<Date>();
}

// Position 0 and the bin count itself both pass. With the count at -1 (never sized), every
// position fails, since 0 > -1.
void ClippingSet::CheckBounds(int32_t position) const {
  if (position < 0 || position > binCount) throw OutOfBoundsException();
}

void ClippingSet::SetClipping(int32_t position, const ClippingPtr& clipping) {
  CheckBounds(position);
  // Storing none erases the entry rather than keeping a null, so the map holds only occupied
  // positions and OccupiedBins needs no null check.
  if (clipping) {
    clippings[position] = clipping;
  } else {
    clippings.erase(position);
  }
}

ClippingPtr ClippingSet::GetClipping(int32_t position) const {
  CheckBounds(position);
  const auto found = clippings.find(position);
  return found == clippings.end() ? nullptr : found->second;
}

void ClippingSet::SetBinCount(int32_t count) {
  if (count == INT32_MAX) throw OutOfMemoryException("Not enough memory for a list");
  // upper_bound finds the first position above the new count and everything from there on goes:
  // with count 3, clippings at 4 and 7 are dropped and 3 stays; with -1, every entry, position 0
  // included, is erased.
  binCount = count < -1 ? -1 : count;
  clippings.erase(clippings.upper_bound(binCount), clippings.end());
}

int32_t ClippingSet::GetBinCount() const { return binCount; }

void ClippingSet::SetCreationDateTime(const DatePtr& date) { creationDateTime = date; }

const DatePtr& ClippingSet::GetCreationDateTime() const { return creationDateTime; }

void ClippingSet::SetModificationDateTime(const DatePtr& date) { modificationDateTime = date; }

const DatePtr& ClippingSet::GetModificationDateTime() const { return modificationDateTime; }

void ClippingSet::SetName(const String& newName) { name = newName; }

const String& ClippingSet::GetName() const { return name; }

ClippingPtr ClippingSet::GetFirstAvailableClipping() const {
  const auto bins = OccupiedBins();
  return bins.empty() ? nullptr : bins.begin()->second;
}

ClippingPtr ClippingSet::GetLastAvailableClipping() const {
  const auto bins = OccupiedBins();
  return bins.empty() ? nullptr : std::prev(bins.end())->second;
}

int32_t ClippingSet::GetPositionAfterLastAvailableClipping() const {
  const auto bins = OccupiedBins();
  // OccupiedBins skips position 0, so a clipping held only there still gives 1, as for an empty
  // set.
  return bins.empty() ? 1 : std::prev(bins.end())->first + 1;
}

int32_t ClippingSet::GetPositionBeforeFirstAvailableClipping() const {
  const auto bins = OccupiedBins();
  return bins.empty() ? 1 : bins.begin()->first - 1;
}
