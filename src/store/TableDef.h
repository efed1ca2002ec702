// A table's stored shape read from SQLite's catalogue, the wanted shape, and
// the statements that bring one to the other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/SQLiteDatabase.h"

namespace ClippingDBManagerTPX {

class ColumnDef;
using ColumnDefPtr = std::shared_ptr<ColumnDef>;

class ColumnDef {
 public:
  // A wanted column that the stored table does not have.
  ColumnDef(std::string name, std::string dataType);
  // Parses "name type..." as the catalogue stores it; the stored name is the name.
  explicit ColumnDef(const std::string& definition);
  ColumnDef(const ColumnDef& other) = default;
  ColumnDef& operator=(const ColumnDef& other) = default;

  // The column's name in the stored table; empty when it has none there.
  const std::string& OriginalName() const { return mOriginalName; }

  std::string Name;
  std::string DataType;

 private:
  std::string mOriginalName;
};

class TableDef;
using TableDefPtr = std::shared_ptr<TableDef>;

class TableDef {
 public:
  TableDef() = default;

  // The stored table's definition; none when the catalogue has no row for
  // the name. Raises NilObjectException when db is none.
  static TableDefPtr Load(const std::string& tableName, const SQLiteDatabasePtr& db);

  // The statements, in running order, that bring the stored table to the
  // wanted shape; empty when nothing needs doing. Calling it again gives the
  // same statements. Only a rebuild in place reads the catalogue again, for
  // a free name to move the stored table to.
  std::vector<std::string> Save();
  void AddColumn(const std::string& columnName, const std::string& dataType, bool indexed);
  void RenameColumn(const std::string& currentName, const std::string& newName);
  void DropColumn(const std::string& columnName);
  void AddIndex(const std::string& columnName);
  void ChangeDatatype(const std::string& columnName, const std::string& dataType);
  void DropIndex(const std::string& columnName);
  void ClearColumns();
  bool HasColumn(const std::string& columnName) const;

  const std::string& TableName() const { return mTableName; }
  // A new name marks the table as one to create (or to rebuild under it).
  void TableName(const std::string& name);

 private:
  ColumnDefPtr ColumnWithName(const std::string& columnName) const;
  int32_t IndexForColumn(const std::string& columnName) const;
  int32_t IndexForOrigColumn(const std::string& columnName) const;
  // The name the stored table is moved to for a rebuild in place: the first
  // of name + "_original", "_original2", ... that names nothing in the store.
  std::string SetAsideName() const;

  std::string mOriginalTableName;
  std::string mTableName;
  bool mModified = false;
  std::vector<ColumnDefPtr> Columns;
  std::vector<std::string> IndexedColumns;
  std::vector<ColumnDefPtr> origColumns;
  std::vector<std::string> origIndexedColumns;
  bool mMustCopy = false;
  // The connection Load read from; asked for the names in use only when a
  // rebuild in place needs a free one.
  SQLiteDatabasePtr catalogue;
};

}  // namespace ClippingDBManagerTPX
