// How a statement with its values reads in the trace.
#include "platform/sql/SQLStatement.h"

std::string TraceText(const Statement& statement) {
  std::string out;
  out.reserve(statement.shape.size() + 16 * statement.values.size());
  size_t next = 0;
  for (const char c : statement.shape) {
    if (c != '?' || next >= statement.values.size()) {
      out += c;
      continue;
    }
    const SQLValue& value = statement.values[next++];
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
