// A named clipping set: a row of bins, each holding one clipping or none.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "model/Clipping.h"
#include "platform/text/Date.h"
#include "platform/text/Text.h"

class ClippingSet;
using ClippingSetPtr = std::shared_ptr<ClippingSet>;

// Bins are positions 1..GetBinCount(); element 0 is not a bin and no scan looks
// at it. A set never sized has bin count -1. Only occupied bins take memory:
// a declared bin count or a high position costs nothing. Setters keep what
// they receive; getters return the held object.
class ClippingSet {
 public:
  // Two separate dates, both holding the current time.
  ClippingSet();

  // Outside 0..bin count raises OutOfBoundsException; none empties the bin.
  void SetClipping(int32_t position, const ClippingPtr& clipping);
  // None for an empty bin; outside 0..bin count raises OutOfBoundsException.
  ClippingPtr GetClipping(int32_t position) const;
  // Keeps the clippings of bins up to count, drops those above; new bins are
  // empty. A count below -1 counts as -1. INT32_MAX raises
  // OutOfMemoryException: the position after the last bin would overflow.
  void SetBinCount(int32_t count);
  int32_t GetBinCount() const;
  void SetCreationDateTime(const DatePtr& date);
  const DatePtr& GetCreationDateTime() const;
  void SetModificationDateTime(const DatePtr& date);
  const DatePtr& GetModificationDateTime() const;
  void SetName(const String& newName);
  const String& GetName() const;
  // The clipping of the lowest occupied bin, or none.
  ClippingPtr GetFirstAvailableClipping() const;
  // The clipping of the highest occupied bin, or none.
  ClippingPtr GetLastAvailableClipping() const;
  // The highest occupied bin + 1; 1 when no bin is occupied.
  int32_t GetPositionAfterLastAvailableClipping() const;
  // The lowest occupied bin - 1; 1 (not 0) when no bin is occupied.
  int32_t GetPositionBeforeFirstAvailableClipping() const;
  // The occupied bins, position and clipping, in position order; element 0
  // is left out. A plain pair of iterators: the fuzz build's clang cannot use
  // std::ranges with this standard library.
  struct Bins {
    std::map<int32_t, ClippingPtr>::const_iterator first, last;
    auto begin() const { return first; }
    auto end() const { return last; }
    bool empty() const { return first == last; }
  };
  Bins OccupiedBins() const { return {clippings.lower_bound(1), clippings.end()}; }

 private:
  void CheckBounds(int32_t position) const;

  // Occupied elements only, by position.
  std::map<int32_t, ClippingPtr> clippings;
  int32_t binCount = -1;
  DatePtr creationDateTime;
  DatePtr modificationDateTime;
  String name;
};
