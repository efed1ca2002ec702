// The literal text of a statement with its values.
#include "platform/sql/SQLStatement.h"

std::string Statement::Text() const {
  std::string out;
  out.reserve(shape.size() + 16 * values.size());
  size_t next = 0;
  for (const char c : shape) {
    if (c != '?' || next >= values.size()) {
      out += c;
      continue;
    }
    const SQLValue& value = values[next++];
    switch (value.kind) {
      case SQLValue::Kind::Null: out += "NULL"; break;
      case SQLValue::Kind::Integer: out += std::to_string(value.integer); break;
      case SQLValue::Kind::Text:
        out += '\'';
        for (const char t : value.text) {
          out += t;
          if (t == '\'') out += '\'';
        }
        out += '\'';
        break;
    }
  }
  return out;
}

bool Statement::HasNulInText() const {
  for (const SQLValue& value : values) {
    if (value.kind == SQLValue::Kind::Text && value.text.find('\0') != std::string::npos) return true;
  }
  return false;
}
