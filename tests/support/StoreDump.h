// A SQLite store read back whole, for the fault tests and the benchmark to compare two stores:
// the schema and every table's rows in rowid order, each value tagged with its kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/Query.h"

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

// The value's tagged form; a real as std::to_string writes it.
inline std::string Tagged(const PreparedStatement& row, int column) {
  const SQLValue value = row.Column(column);
  switch (value.kind) {
    case SQLValue::Kind::Null: return "N";
    case SQLValue::Kind::Integer: return "I" + std::to_string(value.integer);
    case SQLValue::Kind::Real: return "F" + std::to_string(row.ColumnDouble(column));
    case SQLValue::Kind::Text: return "T" + value.bytes;
    case SQLValue::Kind::Blob: return "B" + value.bytes;
  }
  return "";
}

// Nothing but exists = false when there is no such file. Opened read-write, SQLite rolls back
// a journal that a killed writer left, as the next program to open the store would.
inline Dump Read(const std::filesystem::path& file, Open mode) {
  Dump dump;
  if (!std::filesystem::exists(file)) return dump;
  dump.exists = true;
  std::optional<testsupport::SQLiteFile> db;
  try {
    db.emplace(file, mode == Open::kReadWrite ? testsupport::Access::kReadWrite : testsupport::Access::kReadOnly);
  } catch (const SQLiteError& error) {
    dump.error = error.what();
    return dump;
  }
  // The table appears only when its query could be prepared; rows read before a failed step stay.
  auto query = [&](const std::string& sql, const std::string& into) {
    std::optional<PreparedStatement> statement;
    try {
      statement.emplace(db->Handle(), sql);
    } catch (const SQLiteError& error) {
      dump.error += into + ": " + error.what() + "\n";
      return;
    }
    Table& table = dump.tables[into];
    table.columns = *statement->ColumnNames();
    try {
      while (statement->Step()) {
        std::vector<std::string>& row = table.rows.emplace_back();
        for (size_t c = 0; c < table.columns.size(); ++c) row.push_back(Tagged(*statement, static_cast<int>(c)));
      }
    } catch (const SQLiteError& error) {
      dump.error += into + ": " + error.what() + "\n";
    }
  };
  try {
    db->Run("PRAGMA user_version", {}, [&](const PreparedStatement& row) {
      dump.userVersion = row.ColumnInt64(0);
      return false;
    });
  } catch (const SQLiteError&) {
  }
  query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", "#schema");
  std::vector<std::string> names;
  for (const std::vector<std::string>& row : dump.tables["#schema"].rows) {
    if (row.size() > 1 && row[0] == "Ttable") names.push_back(row[1].substr(1));
  }
  for (const std::string& name : names) query("SELECT * FROM \"" + name + "\" ORDER BY rowid", name);
  return dump;
}

}  // namespace storedump
