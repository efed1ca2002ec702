// How a statement with its values reads in the trace.
#include "platform/sql/SQLStatement.h"

#include <atomic>

namespace {

// A function-local static, built on its first call, so the trace exists whenever any caller first
// reaches it.
SQLTrace& InstalledTrace() {
  static SQLTrace trace;
  return trace;
}

}  // namespace

PinnedShape::PinnedShape(std::string text) : text_(std::move(text)) {
  static std::atomic<size_t> next{0};
  // The counter is shared by every PinnedShape and is atomic, so shapes made on different threads
  // still get distinct slots: 0, 1, 2, and so on.
  slot_ = next++;
}

SQLTrace SetSQLTrace(SQLTrace trace) {
  SQLTrace previous = std::move(InstalledTrace());
  InstalledTrace() = std::move(trace);
  return previous;
}

bool Tracing() { return static_cast<bool>(InstalledTrace()); }

void TraceSQL(const std::string& text, const SQLOrigin& origin) {
  if (const SQLTrace& trace = InstalledTrace()) trace(text, origin);
}

std::string TraceText(const StatementWithValues& statement) {
  std::string out;
  const std::string& shape = statement.Shape();
  out.reserve(shape.size() + 16 * statement.values.size());
  size_t next = 0;
  for (const char c : shape) {
    // A "?" past the last value is copied unchanged. For example, "a=? AND b=?" with Integer 5 and
    // Text it's gives "a=5 AND b='it''s'".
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
        for (const char t : value.bytes) {
          out += t;
          if (t == '\'') out += '\'';
        }
        out += '\'';
        break;
      case SQLValue::Kind::Blob:
        out += "X'";
        for (const char b : value.bytes) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          // The high four bits come first, so the byte 0x3F is written as "3F".
          out += kHex[static_cast<unsigned char>(b) >> 4];
          out += kHex[static_cast<unsigned char>(b) & 0xF];
        }
        out += '\'';
        break;
      // A real is shown as the text SQLite gave it when it was read.
      case SQLValue::Kind::Real: out += value.bytes; break;
    }
  }
  return out;
}
