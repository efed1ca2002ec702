// A named clipping set and the scans over its bins.
#include "model/ClippingSet.h"

ClippingSet::ClippingSet() {
  creationDateTime = std::make_shared<Date>();
  modificationDateTime = std::make_shared<Date>();
}

void ClippingSet::SetClipping(int32_t position, const ClippingPtr& clipping) { clippings.Set(position, clipping); }

ClippingPtr ClippingSet::GetClipping(int32_t position) const { return clippings.At(position); }

void ClippingSet::SetBinCount(int32_t count) { clippings.Resize(count); }

int32_t ClippingSet::GetBinCount() const { return clippings.UpperBound(); }

void ClippingSet::SetCreationDateTime(const DatePtr& date) { creationDateTime = date; }

const DatePtr& ClippingSet::GetCreationDateTime() const { return creationDateTime; }

void ClippingSet::SetModificationDateTime(const DatePtr& date) { modificationDateTime = date; }

const DatePtr& ClippingSet::GetModificationDateTime() const { return modificationDateTime; }

void ClippingSet::SetName(const String& newName) { name = newName; }

const String& ClippingSet::GetName() const { return name; }

ClippingPtr ClippingSet::GetFirstAvailableClipping() const {
  for (int32_t p = 1; p <= GetBinCount(); ++p) {
    if (const ClippingPtr& clipping = clippings.At(p)) return clipping;
  }
  return nullptr;
}

ClippingPtr ClippingSet::GetLastAvailableClipping() const {
  for (int32_t p = GetBinCount(); p >= 1; --p) {
    if (const ClippingPtr& clipping = clippings.At(p)) return clipping;
  }
  return nullptr;
}

int32_t ClippingSet::GetPositionAfterLastAvailableClipping() const {
  for (int32_t p = GetBinCount(); p >= 1; --p) {
    if (clippings.At(p)) return p + 1;
  }
  return 1;
}

int32_t ClippingSet::GetPositionBeforeFirstAvailableClipping() const {
  for (int32_t p = 1; p <= GetBinCount(); ++p) {
    if (clippings.At(p)) return p - 1;
  }
  return 1;
}
