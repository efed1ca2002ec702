// Dynamic values: text forms and comparison.
#include "platform/text/Variant.h"

#include <charconv>

#include "platform/runtime/RuntimeException.h"

// A null date pointer gives empty text, as Absent does; the return after the switch covers an
// index outside the four kinds.
String Variant::ToText() const {
  switch (GetKind()) {
    case Kind::Absent:
      return String();
    case Kind::Text:
      return std::get<String>(value_);
    case Kind::Int32:
      return String(std::to_string(std::get<int32_t>(value_)));
    case Kind::Date: {
      const DatePtr& d = std::get<DatePtr>(value_);
      return d ? String(d->SQLDateTime()) : String();
    }
  }
  return String();
}

// from_chars takes only the leading decimal digits and leaves v at 0 when there are none or they
// overflow. "42ab" gives 42 and "-7" gives -7, while " 5", "+5" and "99999999999" give 0. Dates
// give 0.
int32_t Variant::ToInt32() const {
  switch (GetKind()) {
    case Kind::Int32:
      return std::get<int32_t>(value_);
    case Kind::Text: {
      const std::string& s = std::get<String>(value_).Bytes();
      int32_t v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      return v;
    }
    default:
      return 0;
  }
}

// Kinds must match first, so Int32 5 and Text "5" differ. Two null dates are equal, a null and a
// set one are not, and set dates compare by whole Unix seconds.
bool operator==(const Variant& a, const Variant& b) {
  if (a.GetKind() != b.GetKind()) return false;
  switch (a.GetKind()) {
    case Variant::Kind::Absent:
      return true;
    case Variant::Kind::Text:
      return std::get<String>(a.value_) == std::get<String>(b.value_);
    case Variant::Kind::Int32:
      return std::get<int32_t>(a.value_) == std::get<int32_t>(b.value_);
    case Variant::Kind::Date: {
      const DatePtr& x = std::get<DatePtr>(a.value_);
      const DatePtr& y = std::get<DatePtr>(b.value_);
      if (!x || !y) return !x && !y;
      return x->UnixSeconds() == y->UnixSeconds();
    }
  }
  return false;
}

// A linear scan returns the first match; SetValue keeps keys unique. The pointer holds only until
// entries_ next changes.
const Variant* Dictionary::Find(const std::string& key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

const Variant& Dictionary::Value(const std::string& key) const {
  const Variant* v = Find(key);
  if (!v) throw KeyNotFoundException("Key not found: " + key);
  return *v;
}

// Returns a copy, of the fallback when the key is missing.
Variant Dictionary::Lookup(const std::string& key, const Variant& fallback) const {
  const Variant* v = Find(key);
  return v ? *v : fallback;
}

// Replacing keeps an entry's position: setting a, b, then a again leaves the order a, b.
void Dictionary::SetValue(std::string_view key, Variant value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  // Rows queue a handful of columns: room for them at once.
  if (entries_.empty()) entries_.reserve(8);
  entries_.emplace_back(std::string(key), std::move(value));
}

// Erases the first match, keeping the others in order; a missing key does nothing.
void Dictionary::Remove(const std::string& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return;
    }
  }
}

const std::string& Dictionary::Key(size_t index) const {
  if (index >= entries_.size()) throw OutOfBoundsException();
  return entries_[index].first;
}

std::vector<std::string> Dictionary::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}
