// The kinds' rules for stored values.
#include "platform/v4kit/ValueKinds.h"

#include <cstdint>
#include <limits>

namespace Valentina {

using v4schema::Kind;

namespace {

// The kind's name as messages use it; the empty string for a value outside the listed kinds.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Byte: return "byte";
    case Kind::Long: return "long";
    case Kind::ULong: return "unsigned long";
    case Kind::DateTime: return "date-time";
    case Kind::Blob: return "BLOB";
  }
  return "";
}

// The name of a cell's SQLite storage class for messages; a null cell falls through to "NULL".
const char* StorageClassName(SQLValue::Kind kind) {
  switch (kind) {
    case SQLValue::Kind::Integer: return "integer";
    case SQLValue::Kind::Real: return "real";
    case SQLValue::Kind::Text: return "text";
    case SQLValue::Kind::Blob: return "BLOB";
    case SQLValue::Kind::Null: break;
  }
  return "NULL";
}

// Picks the article from the first letter alone, lowercase vowels only: "integer" gives "an
// integer", while "BLOB" and "NULL" give "a BLOB" and "a NULL".
std::string WithArticle(const std::string& word) {
  return (std::string("aeiou").find(word[0]) != std::string::npos ? "an " : "a ") + word;
}

}  // namespace

std::optional<sqlitecore::DateTime> ParseDateTime(std::string_view text) {
  return sqlitecore::ParseDateTime(text, sqlitecore::DateTimeForm::Exact);
}

// A text cell in a long field gives "a text value where a long value belongs"; the integer 300 in
// a byte field gives "the value 300, which is out of range for a byte value".
std::string KindError(Kind kind, const SQLValue& cell) {
  auto wrong = [&] {
    return WithArticle(StorageClassName(cell.kind)) + " value where " + WithArticle(KindName(kind)) +
           " value belongs";
  };
  auto range = [&](int64_t low, int64_t high) -> std::string {
    // A null passes every integer kind.
    if (cell.kind == SQLValue::Kind::Null) return "";
    if (cell.kind != SQLValue::Kind::Integer) return wrong();
    if (cell.integer < low || cell.integer > high) {
      return "the value " + std::to_string(cell.integer) + ", which is out of range for " + WithArticle(KindName(kind)) + " value";
    }
    return "";
  };
  switch (kind) {
    case Kind::Byte: return range(0, 255);
    case Kind::Long: return range(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case Kind::ULong: return range(0, std::numeric_limits<uint32_t>::max());
    case Kind::DateTime:
      // Only a text cell passes here, a null included refused, and its text must parse in the
      // exact form.
      if (cell.kind != SQLValue::Kind::Text) return wrong();
      if (!ParseDateTime(cell.bytes)) return "the text \"" + cell.bytes + "\", which is not a date-time";
      return "";
    case Kind::Blob:
      // A BLOB field refuses numbers only: text, BLOB and null cells pass.
      if (cell.kind == SQLValue::Kind::Integer || cell.kind == SQLValue::Kind::Real) return wrong();
      return "";
  }
  return "";
}

}  // namespace Valentina
