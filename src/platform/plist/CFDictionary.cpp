// A dictionary's one look-up that can fail; the rest of it is in its header.
#include "platform/plist/CFDictionary.h"

#include "platform/runtime/RuntimeException.h"

CFObjectMBSPtr CFDictionaryMBS::Value(const CFStringMBSPtr& key) const {
  if (!key) throw NilObjectException();
  auto it = values_.find(key->Text());
  return it == values_.end() ? nullptr : it->second;
}
