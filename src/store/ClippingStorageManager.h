// Writes whole clipping sets of the model into the store and keeps the
// current set position valid.
#pragma once

#include <cstdint>

#include "model/Clipping.h"
#include "model/ClippingSet.h"
#include "platform/text/Text.h"

namespace ClippingStorageManager {

// Replaces any set stored at the position with the set, its clippings and
// flavors. Opens no transaction of its own: the caller holds the outer one.
void StoreClippingSet(int32_t setPosition, const ClippingSetPtr& set);
// Raises NilObjectException when no set is stored at the position.
void StoreClippingSetName(int32_t setPosition, const String& name);
void StoreClipping(int32_t setPosition, int32_t clippingPosition, const ClippingPtr& clipping);
void StoreClippingFlavors(int32_t setPosition, int32_t clippingPosition, const ClippingPtr& clipping);
// 0 when the settings table has no row or its value is no 32-bit integer.
int32_t GetCurrentClippingSetPosition();
// Updates every settings row; adds none.
void StoreCurrentClippingSetPosition(int32_t position);
// Keeps a current position that holds a set, else takes the first position
// from -1 to 1000 that does. Raises Exceptions::KeplaException "Can not
// locate a valid clipping set" when there is none.
void ValidateDB();

}  // namespace ClippingStorageManager
