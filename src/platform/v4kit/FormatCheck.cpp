// The format check over the kit's SQLite access.
#include "platform/v4kit/FormatCheck.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/sql/SQLiteRunner.h"
#include "platform/v4kit/KitSQL.h"
#include "platform/v4kit/V4Schema.h"
#include "platform/v4kit/ValueKinds.h"

namespace Valentina {

namespace {

using v4schema::Kind;

// Refuses a name that is not a table of stored rows: a view, or a virtual
// table, under it can compute rows without end.
void CheckStoredTable(sqlite3* db, const std::string& name) {
  QueryError error;
  sqlitecore::Rows rows;
  const SQLValue table = SQLValue::Text(name);
  if (!Query(db, nullptr,
             StatementWithValues{
                 "SELECT type, sql LIKE 'CREATE VIRTUAL %' FROM sqlite_master WHERE type IN ('table', 'view') "
                 "AND name = ? COLLATE NOCASE",
                 {table}},
             rows, &error)) {
    throw VException("Cannot read the schema: " + error.message, error.code);
  }
  if (rows.records.empty()) throw VException("The database has no table " + name);
  const std::vector<SQLValue>& entry = rows.records[0];
  if (entry[0].bytes == "view") throw VException("The database's " + name + " is a view, not a table");
  if (entry[1].integer != 0) throw VException("The database's " + name + " is a virtual table, not a table");
}

// A cell as KindError reads it, into the room the cell already has. A BLOB
// column is selected as typeof() of it, which names its storage class, so
// its data is never read.
void ReadForCheck(const PreparedStatement& statement, int column, Kind kind, SQLValue& cell) {
  if (kind != Kind::Blob) {
    statement.ColumnInto(column, cell);
    return;
  }
  const std::string_view storage = statement.ColumnText(column);
  cell.kind = storage == "integer" ? SQLValue::Kind::Integer
              : storage == "real"  ? SQLValue::Kind::Real
              : storage == "null"  ? SQLValue::Kind::Null
                                   : SQLValue::Kind::Blob;
}

// Every value must be of its column's kind; the first record in the table's
// order that holds another is refused, with its first such column. The rows
// are stepped through one at a time, so no table is held in memory, and a
// BLOB column is read by its storage class alone, so large data is not read.
void CheckKinds(sqlite3* db, const v4schema::Table& table) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const v4schema::Column& column = table.columns[i];
    if (i > 0) sql += ", ";
    sql += column.kind == Kind::Blob ? "typeof(" + Quoted(column.name) + ")" : Quoted(column.name);
  }
  sql += " FROM " + std::string(table.name);
  const int columns = static_cast<int>(table.columns.size());
  std::vector<SQLValue> cells(table.columns.size());
  try {
    sqlitecore::Run(
        db, StatementWithValues{sql, {}},
        [&](const PreparedStatement& row) {
          for (int i = 0; i < columns; ++i) {
            const v4schema::Column& column = table.columns[static_cast<size_t>(i)];
            SQLValue& cell = cells[static_cast<size_t>(i)];
            ReadForCheck(row, i, column.kind, cell);
            const std::string problem = KindError(column.kind, cell);
            if (!problem.empty()) {
              throw VException(std::string(table.name) + "." + std::string(column.name) + " of record " +
                               std::to_string(row.Column(0).integer) + " holds " + problem);
            }
          }
          return true;
        },
        kOwnWork);
  } catch (const SQLiteError& e) {
    // As a failed query says it (see Query).
    ThrowIfOutOfMemory(e);
    throw VException("Cannot read the table " + std::string(table.name) + ": " + e.Message);
  }
}

// What a record of each table is called in a message, and the column that
// names its owner (none for a set).
struct RecordNames {
  std::string_view table;
  const char* record;
  const char* ownerColumn;
  const char* owner;
};

constexpr RecordNames kRecordNames[] = {
    {"clippingSetTable", "set", nullptr, nullptr},
    {"clippingTable", "clipping", "clippingSetPointer", "set"},
    {"clippingFlavorTable", "flavor", "clippingPointer", "clipping"},
};

// "of set record 1 at position 2": where a record sits, from its owner and
// position cells.
std::string Place(const RecordNames& names, const SQLValue& owner, const SQLValue& position) {
  std::string place;
  if (names.ownerColumn) {
    place = owner.kind == SQLValue::Kind::Null
                ? std::string("of no ") + names.owner + " record "
                : std::string("of ") + names.owner + " record " + std::to_string(owner.integer) + " ";
  }
  place += position.kind == SQLValue::Kind::Null ? "without a position"
                                                 : "at position " + std::to_string(position.integer);
  return place;
}

sqlitecore::Rows Select(sqlite3* db, std::string_view table, const StatementWithValues& query) {
  sqlitecore::Rows rows;
  QueryError error;
  if (!Query(db, nullptr, query, rows, &error)) {
    throw VException("Cannot read the table " + std::string(table) + ": " + error.message, error.code);
  }
  return rows;
}

// The owner and position of up to `limit` records that match the condition,
// in the table's order.
std::vector<std::vector<SQLValue>> Places(sqlite3* db, const RecordNames& names, const std::string& condition,
                                          std::vector<SQLValue> values, size_t limit) {
  const std::string sql = std::string("SELECT ") + (names.ownerColumn ? names.ownerColumn : "NULL") +
                          ", \"position\" FROM " + std::string(names.table) + " WHERE " + condition + " LIMIT " +
                          std::to_string(limit);
  std::vector<std::vector<SQLValue>> places =
      Select(db, names.table, StatementWithValues{sql, std::move(values)}).records;
  if (places.size() < limit) throw VException("Cannot read the table " + std::string(names.table));
  return places;
}

// Every record needs a record ID of its own within its table: the reader
// finds sets, clippings and flavors by it, and clippings and flavors point at
// their owners by it, so a record without one (read as 0) or sharing one
// would be read twice, in another's place, or not at all. Only a table whose
// RecID is not its key can hold such records. Empty when the IDs are sound;
// otherwise the first record without one or, when each has one, the first two
// records of the lowest ID that repeats.
std::string RecordIDError(sqlite3* db, const RecordNames& names) {
  // One pass: the records without an ID come first, as NULL sorts first.
  const sqlitecore::Rows found =
      Select(db, names.table,
             StatementWithValues{"SELECT RecID FROM " + std::string(names.table) +
                                     " GROUP BY RecID HAVING RecID IS NULL OR count(*) > 1 ORDER BY RecID LIMIT 1",
                                 {}});
  if (found.records.empty()) return "";
  const SQLValue id = found.records[0][0];
  if (id.kind == SQLValue::Kind::Null) {
    const auto places = Places(db, names, "RecID IS NULL", {}, 1);
    return std::string("the ") + names.record + " record " + Place(names, places[0][0], places[0][1]) +
           " has no record ID";
  }
  const auto places = Places(db, names, "RecID = ?", {id}, 2);
  return std::string("the ") + names.record + " records " + Place(names, places[0][0], places[0][1]) + " and " +
         Place(names, places[1][0], places[1][1]) + " share the record ID " + std::to_string(id.integer);
}

// Every clipping of a stored set must sit in a bin of its own (position 1 or
// more): one outside the bins, or a second one in a bin, has no place in the
// set and would be left out of it. Clippings of no stored set belong to no
// set and are not read anyway. Empty when the bins are sound; otherwise what
// is wrong with the first such clipping, in the order of sets and bins. The
// rows are stepped through.
std::string BinError(sqlite3* db) {
  const std::string sql =
      "SELECT clippingSetPointer, \"position\", RecID FROM clippingTable WHERE "
      "clippingSetPointer IN (SELECT RecID FROM clippingSetTable) "
      "ORDER BY clippingSetPointer, \"position\", RecID";
  std::string error;
  bool first = true;
  int64_t lastSet = 0;
  int64_t lastPosition = 0;
  int64_t lastRecord = 0;
  try {
    sqlitecore::Run(
        db, StatementWithValues{sql, {}},
        [&](const PreparedStatement& row) {
          const int64_t set = row.ColumnInt64(0);
          const int64_t position = row.ColumnInt64(1);
          const int64_t record = row.ColumnInt64(2);
          const std::string clipping =
              "clipping record " + std::to_string(record) + " of set record " + std::to_string(set);
          if (row.ColumnIsNull(1)) {
            error = clipping + " has no position";
          } else if (position < 1) {
            error = clipping + " lies outside the bins, at position " + std::to_string(position);
          } else if (!first && set == lastSet && position == lastPosition) {
            error = clipping + " shares bin " + std::to_string(position) + " with clipping record " +
                    std::to_string(lastRecord);
          }
          first = false;
          lastSet = set;
          lastPosition = position;
          lastRecord = record;
          return error.empty();
        },
        kOwnWork);
  } catch (const SQLiteError& e) {
    ThrowIfOutOfMemory(e);
    throw VException("Cannot read the table clippingTable: " + e.Message);
  }
  return error;
}

}  // namespace

void CheckFormat1(sqlite3* db, const std::string& path) {
  QueryError error;
  sqlitecore::Rows check;
  if (!Query(db, "PRAGMA quick_check", check, &error)) {
    if ((error.code & 0xff) == SQLITE_CORRUPT) {
      throw VException("The database file " + path + " is damaged: " + error.message, error.code);
    }
    throw VException("The file " + path + " is not a version-4 database: " + error.message, error.code);
  }
  if (check.records.empty() || check.records[0][0].bytes != "ok") {
    const std::string first = check.records.empty() ? "no answer" : check.records[0][0].bytes;
    throw VException("The database file " + path + " is damaged: " + first);
  }
  const int64_t version = UserVersion(db, path);
  if (version != 1) {
    throw VException("The file " + path + " is not a format-1 version-4 database (its format is " +
                     std::to_string(version) + ")");
  }
  for (const v4schema::Table& table : v4schema::kTables) {
    const std::string name(table.name);
    CheckStoredTable(db, name);
    sqlitecore::Rows info;
    const SQLValue tableName = SQLValue::Text(name);
    if (!Query(db, nullptr, StatementWithValues{"SELECT * FROM pragma_table_info(?)", {tableName}}, info, &error) ||
        info.records.empty()) {
      throw VException("The database has no table " + name);
    }
    for (const v4schema::Column& column : table.columns) {
      bool found = false;
      for (const auto& record : info.records) found = found || record[1].bytes == column.name;
      if (!found) {
        throw VException("The table " + name + " has no column " + std::string(column.name));
      }
    }
  }
  for (const v4schema::Table& table : v4schema::kTables) CheckKinds(db, table);
  // The sorts below keep their data in memory, as the conversion's do: none
  // of it lands in a file of the shared temporary folder.
  Execute(db, "PRAGMA temp_store=MEMORY", "Cannot read the database " + path);
  for (const RecordNames& names : kRecordNames) {
    const std::string ids = RecordIDError(db, names);
    if (!ids.empty()) throw VException("The database file " + path + " is damaged: " + ids);
  }
  const std::string bins = BinError(db);
  if (!bins.empty()) throw VException("The database file " + path + " is damaged: " + bins);
}

}  // namespace Valentina
