// The tables of a version-4 database: their names, the kind of value each
// column holds, and the statements that make them. The kit checks files
// against this, and the sample maker, the tests and the fuzz entries write it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace v4schema {

enum class Kind { Byte, Long, ULong, DateTime, Blob };

struct Column {
  std::string_view name;
  Kind kind;
};

struct Table {
  std::string_view name;
  std::span<const Column> columns;  // in the order the table declares them
  std::string_view create;          // the CREATE TABLE text the old files hold
};

inline constexpr Column kSetColumns[] = {
    {"RecID", Kind::ULong},
    {"position", Kind::Long},
    {"creationDateTime", Kind::DateTime},
    {"modificationDateTime", Kind::DateTime},
    {"name", Kind::Blob},
    {"binCount", Kind::Long},
};

inline constexpr Column kClippingColumns[] = {
    {"RecID", Kind::ULong},
    {"clippingSetPointer", Kind::ULong},
    {"position", Kind::Long},
    {"creationDateTime", Kind::DateTime},
    {"modificationDateTime", Kind::DateTime},
    {"name", Kind::Blob},
    {"previewStyle", Kind::Byte},
    {"type", Kind::Byte},
    {"fileAlias", Kind::Blob},
};

inline constexpr Column kFlavorColumns[] = {
    {"RecID", Kind::ULong},
    {"clippingPointer", Kind::ULong},
    {"position", Kind::Long},
    {"type", Kind::ULong},
    {"data", Kind::Blob},
};

inline constexpr std::array<Table, 3> kTables = {{
    {"clippingSetTable", kSetColumns,
     "CREATE TABLE clippingSetTable(RecID INTEGER PRIMARY KEY, \"position\" INTEGER, creationDateTime TEXT,"
     " modificationDateTime TEXT, name BLOB, binCount INTEGER)"},
    {"clippingTable", kClippingColumns,
     "CREATE TABLE clippingTable(RecID INTEGER PRIMARY KEY, clippingSetPointer INTEGER, \"position\" INTEGER,"
     " creationDateTime TEXT, modificationDateTime TEXT, name BLOB, previewStyle INTEGER, type INTEGER,"
     " fileAlias BLOB)"},
    {"clippingFlavorTable", kFlavorColumns,
     "CREATE TABLE clippingFlavorTable(RecID INTEGER PRIMARY KEY, clippingPointer INTEGER, \"position\" INTEGER,"
     " type INTEGER, \"data\" BLOB)"},
}};

// The three CREATE TABLE statements as one script, each ended by ";".
inline std::string CreateTables() {
  std::string sql;
  for (const Table& table : kTables) {
    sql += table.create;
    sql += ";";
  }
  return sql;
}

}  // namespace v4schema
