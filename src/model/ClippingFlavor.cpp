// One representation of a clipping's content.
#include "model/ClippingFlavor.h"

#include "model/ClippingManager.h"
#include "model/OSTypeUtilities.h"
#include "platform/runtime/RuntimeException.h"

int32_t ClippingFlavor::GetScrapType(bool translate) const {
  // A held code wins; since each setter clears the other type, a nonzero code means no identifier
  // is held, and translation only applies to identifier-typed flavors.
  if (type != 0) return type;
  if (translate && !mUTI.IsEmpty()) return OSTypeUtilities::OSType(ClippingManager::UTIToScrap(mUTI));
  return 0;
}

const String& ClippingFlavor::GetData() const { return data; }

void ClippingFlavor::SetDataAndScrapType(String newData, int32_t scrapType) {
  // Taken by value and moved on: a flavor can be hundreds of megabytes.
  if (!newData.Encoding()) {
    const String uti = ClippingManager::UTIFromScrap(OSTypeUtilities::OSType(scrapType));
    newData = std::move(newData).DefineEncoding(ClippingManager::EncodingForUTI(uti));
  }
  data = std::move(newData);
  type = scrapType;
  // Clearing the identifier keeps the one-type rule that GetUTI relies on.
  mUTI = String();
}

ClippingFlavorPtr ClippingFlavor::Clone() const {
  auto copy = std::make_shared<ClippingFlavor>();
  copy->type = type;
  copy->data = data;
  copy->mUTI = mUTI;
  copy->mIsSystemTranslated = mIsSystemTranslated;
  return copy;
}

bool ClippingFlavor::IsEquivalentTo(const ClippingFlavorPtr& other) const {
  if (!other) throw NilObjectException("ClippingFlavor.IsEquivalentTo: no flavor to compare");
  return type == other->type && data == other->data;
}

String ClippingFlavor::GetUTI(bool translate) const {
  if (!mUTI.IsEmpty()) return mUTI;
  if (translate && type != 0) return ClippingManager::UTIFromScrap(OSTypeUtilities::OSType(type));
  return String();
}

void ClippingFlavor::SetDataAndUTI(const String& newData, const String& uti, bool defineEncoding) {
  data = defineEncoding ? newData.DefineEncoding(ClippingManager::EncodingForUTI(uti)) : newData;
  // A code of 0 makes GetScrapType fall through to translating this identifier.
  type = 0;
  mUTI = uti;
}

String ClippingFlavor::DebugType() const { return String(); }
