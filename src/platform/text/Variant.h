// Dynamic values and an insertion-ordered dictionary of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/text/Date.h"
#include "platform/text/Text.h"

class Variant {
 public:
  enum class Kind { Absent, Text, Int32, Date };

  Variant() = default;
  Variant(String text) : value_(std::move(text)) {}  // NOLINT
  Variant(const char* text) : value_(String(text)) {}  // NOLINT
  Variant(int32_t number) : value_(number) {}  // NOLINT
  Variant(DatePtr date) : value_(std::move(date)) {}  // NOLINT: none stays a date slot

  Kind GetKind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return GetKind() == Kind::Absent; }
  bool IsText() const { return GetKind() == Kind::Text; }

  // Decimal digits, the text itself, the SQL date-time text, empty for absent.
  String ToText() const;
  // The integer value; a text is parsed as decimal (0 when it is none), absent is 0.
  int32_t ToInt32() const;
  // Same kind only: integers by value, texts byte for byte, dates by instant.
  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

  const String* AsText() const { return std::get_if<String>(&value_); }

 private:
  std::variant<std::monostate, String, int32_t, DatePtr> value_;
};

// Keys are byte texts; iteration follows insertion order so output is stable.
class Dictionary {
 public:
  size_t Count() const { return entries_.size(); }
  // Raises KeyNotFoundException when the key is missing.
  const Variant& Value(const std::string& key) const;
  Variant Lookup(const std::string& key, const Variant& fallback) const;
  // Replaces the value in place or appends a new entry.
  void SetValue(std::string_view key, Variant value);
  void Remove(const std::string& key);
  void Clear() { entries_.clear(); }
  // Raises OutOfBoundsException outside 0..Count()-1.
  const std::string& Key(size_t index) const;
  std::vector<std::string> Keys() const;
  const std::vector<std::pair<std::string, Variant>>& Entries() const { return entries_; }

 private:
  const Variant* Find(const std::string& key) const;
  std::vector<std::pair<std::string, Variant>> entries_;
};
