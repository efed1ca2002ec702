// A dictionary of property-list values keyed by strings, as process information is handed out.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/plist/CFPreferences.h"

class CFDictionaryMBS {
 public:
  // The key's value; none when the dictionary lacks the key. None as the key raises NilObjectException.
  CFObjectMBSPtr Value(const CFStringMBSPtr& key) const;
  void SetValue(const std::string& key, CFObjectMBSPtr value) { values_[key] = std::move(value); }
  size_t Count() const { return values_.size(); }

 private:
  std::map<std::string, CFObjectMBSPtr> values_;
};
using CFDictionaryMBSPtr = std::shared_ptr<CFDictionaryMBS>;
