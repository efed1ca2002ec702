// A data statement as its shape (with "?" for each value) and its values,
// so that the shape is prepared once and the values are bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One SQL value, bound to a statement or read back from a row.
//
// Read back: kind is the value's storage class; integer holds SQLite's own
// integer conversion of the value whatever its kind (0 for NULL); bytes holds
// the text, BLOB or real as SQLite gives them, and nothing for an integer
// (AsText gives its text).
//
// Bound (by kind): Null binds NULL; Integer binds integer; Text binds bytes as
// text and Blob binds bytes as a BLOB, neither copied (see PreparedStatement::Bind);
// Real is only ever read, and binding one is refused with SQLITE_MISUSE.
struct SQLValue {
  // Null, Integer and Text keep their numbers: bench captures store them.
  enum class Kind { Null, Integer, Text, Blob, Real };
  Kind kind = Kind::Null;
  int64_t integer = 0;
  std::string bytes;

  static SQLValue Null() { return {}; }
  static SQLValue Integer(int64_t value) { return {Kind::Integer, value, {}}; }
  static SQLValue Text(std::string value) { return {Kind::Text, 0, std::move(value)}; }
  static SQLValue Blob(std::string value) { return {Kind::Blob, 0, std::move(value)}; }

  // The value's text as SQLite gives it.
  std::string AsText() const { return kind == Kind::Integer ? std::to_string(integer) : bytes; }
};

// A shape run for many rows: each connection prepares it on its first use
// and keeps it until the connection closes, whatever its cache of other
// shapes drops, and finds it by its slot rather than by its text. Made once
// and never destroyed while a connection may still use it.
class PinnedShape {
 public:
  explicit PinnedShape(std::string text);
  PinnedShape(const PinnedShape&) = delete;
  PinnedShape& operator=(const PinnedShape&) = delete;

  const std::string& Text() const { return text_; }
  size_t Slot() const { return slot_; }

 private:
  std::string text_;
  size_t slot_;
};

// A statement as its shape and its values, not yet prepared (PreparedStatement is
// the prepared handle that runs it). Its values only ever reach SQLite bound, so a
// text value may hold any bytes, a NUL or a quote included.
struct StatementWithValues {
  // Holds no "?" but the placeholders, one per value in order.
  std::string shape;
  std::vector<SQLValue> values;
  // When set, the shape is its text and shape above stays empty.
  const PinnedShape* pinned = nullptr;

  const std::string& Shape() const { return pinned ? pinned->Text() : shape; }
};

// The statement as the SQL trace shows it: each value in its literal form (a
// text in single quotes with its quotes doubled, an integer in decimal, NULL,
// a BLOB as X'hex', a real as its text). For reading only; it is never run.
std::string TraceText(const StatementWithValues& statement);

// The cursor options a version-4 kit query was sent with.
struct CursorOptions {
  int32_t location = 0;
  int32_t lock = 0;
  int32_t direction = 0;
};

// Who sent a traced statement.
struct SQLOrigin {
  enum class Sender {
    // A caller of an SQLiteDatabase connection (the store).
    Database,
    // A caller of the version-4 kit's SqlSelect, with its cursor options.
    Kit,
    // The platform's own work: a connection's check on opening, and the kit's
    // opening, format check and conversion.
    Platform,
  };
  Sender sender = Sender::Database;
  // A kit query's cursor options; none for the others.
  const CursorOptions* cursor = nullptr;
};

// Sees every statement and query run on the platform's SQLite connections,
// in order, before it runs, as its text (TraceText for one with values; a
// text of several statements once, whole), with who sent it.
using SQLTrace = std::function<void(const std::string& text, const SQLOrigin& origin)>;
// Installs the trace (none stops it) and returns the previous one. For tests.
SQLTrace SetSQLTrace(SQLTrace trace);
// Whether a trace is installed: the text need not be made otherwise.
bool Tracing();
// Tells the installed trace, if any. Only the runner calls it (SQLiteRunner.h).
void TraceSQL(const std::string& text, const SQLOrigin& origin);
