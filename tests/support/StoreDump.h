// A SQLite store read back whole, for the fault tests and the benchmark to compare two stores:
// the schema and every table's rows in rowid order, each value tagged with its kind.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace storedump {

// A value is "N" (NULL), "I<integer>", "F<real>", "T<text bytes>" or "B<blob bytes>".
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

struct Dump {
  bool exists = false;
  // What could not be opened or read, a line a query ("<table>: <SQLite's message>").
  std::string error;
  // None when it could not be read.
  std::optional<int64_t> userVersion;
  // Every table by name, and under "#schema" sqlite_master's type, name, tbl_name and sql,
  // ordered by type and name.
  std::map<std::string, Table> tables;
};

enum class Open { kReadOnly, kReadWrite };

// Nothing but exists = false when there is no such file. Opened read-write, SQLite rolls back
// a journal that a killed writer left, as the next program to open the store would.
inline Dump Read(const std::filesystem::path& file, Open mode) {
  Dump dump;
  if (!std::filesystem::exists(file)) return dump;
  dump.exists = true;
  sqlite3* db = nullptr;
  const int flags = mode == Open::kReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    dump.error = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return dump;
  }
  auto value = [](sqlite3_stmt* statement, int c) -> std::string {
    const int kind = sqlite3_column_type(statement, c);
    switch (kind) {
      case SQLITE_NULL: return "N";
      case SQLITE_INTEGER: return "I" + std::to_string(sqlite3_column_int64(statement, c));
      case SQLITE_FLOAT: return "F" + std::to_string(sqlite3_column_double(statement, c));
      default: {
        const void* bytes = kind == SQLITE_BLOB ? sqlite3_column_blob(statement, c)
                                                : static_cast<const void*>(sqlite3_column_text(statement, c));
        const int size = sqlite3_column_bytes(statement, c);
        return std::string(kind == SQLITE_BLOB ? "B" : "T") +
               std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
      }
    }
  };
  // The table appears only when its query could be prepared; rows read before a failed step stay.
  auto query = [&](const std::string& sql, const std::string& into) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      dump.error += into + ": " + sqlite3_errmsg(db) + "\n";
      return;
    }
    Table& table = dump.tables[into];
    for (int c = 0; c < sqlite3_column_count(statement); ++c) table.columns.push_back(sqlite3_column_name(statement, c));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string>& row = table.rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(statement); ++c) row.push_back(value(statement, c));
    }
    if (rc != SQLITE_DONE) dump.error += into + ": " + sqlite3_errmsg(db) + "\n";
    sqlite3_finalize(statement);
  };
  sqlite3_stmt* version = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
      sqlite3_step(version) == SQLITE_ROW) {
    dump.userVersion = sqlite3_column_int64(version, 0);
  }
  sqlite3_finalize(version);
  query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", "#schema");
  std::vector<std::string> names;
  for (const std::vector<std::string>& row : dump.tables["#schema"].rows) {
    if (row.size() > 1 && row[0] == "Ttable") names.push_back(row[1].substr(1));
  }
  for (const std::string& name : names) query("SELECT * FROM \"" + name + "\" ORDER BY rowid", name);
  sqlite3_close(db);
  return dump;
}

}  // namespace storedump
