// The SQLite core over the C API.
#include "platform/sql/SQLiteCore.h"

#include <sqlite3.h>

#include "platform/runtime/QuitRequest.h"

namespace sqlitecore {

namespace {

// How many virtual-machine steps a statement runs between looks at the signals:
// often enough to end at once to a person, seldom enough to cost nothing.
constexpr int kStepsBetweenLooks = 1000;

// Nonzero stops the statement. A query over an endless view, or a long one over
// a large file, has no row boundary at which a safe point could see a signal.
int StopOnSignal(void*) { return PendingSignalEndsWork() ? 1 : 0; }

}  // namespace

void QuitIfInterrupted(int code) {
  if ((code & 0xFF) == SQLITE_INTERRUPT) QuitOnPendingSignal();
}

void ConnectionCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

int Initialize() {
  static const int rc = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused, harmlessly, once SQLite has started
    return sqlite3_initialize();
  }();
  return rc;
}

std::string Message(int code, sqlite3* db) {
  if (db && sqlite3_errcode(db) == code) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

bool IsOutOfMemory(int code) { return (code & 0xFF) == SQLITE_NOMEM; }

std::string FileURI(const std::string& path, const std::string& query) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  if (!query.empty()) uri += "?" + query;
  return uri;
}

int Open(const std::string& name, int flags, ConnectionHandle& connection) {
  Initialize();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  connection.reset(raw);
  if (raw) sqlite3_progress_handler(raw, kStepsBetweenLooks, StopOnSignal, nullptr);
  return rc;
}

const ColumnNames& NoColumns() {
  static const ColumnNames none = std::make_shared<const std::vector<std::string>>();
  return none;
}

namespace {

bool Digits(std::string_view text, size_t at, size_t count, int32_t& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool Is(std::string_view text, size_t at, char c) { return at < text.size() && text[at] == c; }

}  // namespace

std::optional<DateTime> ParseDateTime(std::string_view text, DateTimeForm form) {
  DateTime t;
  if (!Digits(text, 0, 4, t.year) || !Is(text, 4, '-') || !Digits(text, 5, 2, t.month) || !Is(text, 7, '-') ||
      !Digits(text, 8, 2, t.day)) {
    return std::nullopt;
  }
  if (form == DateTimeForm::DateOrDateTime && text.size() == 10) return t;
  if (!Is(text, 10, ' ') || !Digits(text, 11, 2, t.hour) || !Is(text, 13, ':') || !Digits(text, 14, 2, t.minute) ||
      !Is(text, 16, ':') || !Digits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (form == DateTimeForm::Exact && text.size() > 19) {
    if (text[19] != '.' || text.size() == 20) return std::nullopt;
    for (size_t i = 20; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
  }
  return t;
}

}  // namespace sqlitecore
