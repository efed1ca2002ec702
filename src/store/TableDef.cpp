// Reading a table's shape from the catalogue and producing the upgrade statements.
#include "store/TableDef.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/text/Strings.h"
#include "store/ClippingDBManagerTPX.h"

namespace ClippingDBManagerTPX {

namespace {

// Returns every piece between separators, empty ones included: "a,,b" gives "a", "", "b", and an
// empty text gives one empty piece, so the caller always gets at least one entry.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// SQLite compares table names without regard to ASCII letter case.
std::string Folded(std::string name) {
  // The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values,
  // which it does not accept.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Throws NilObjectException when the record set has no such column; otherwise returns the field's
// value as raw bytes.
std::string FieldText(const RecordSetPtr& rs, const char* column) {
  DatabaseFieldPtr field = rs->Field(column);
  if (!field) throw NilObjectException();
  return field->StringValue().Bytes();
}

}  // namespace

// Leaves the original name empty, so Save's row copy skips this column and the rebuilt table fills
// it with its default.
ColumnDef::ColumnDef(std::string name, std::string dataType) : Name(std::move(name)), DataType(std::move(dataType)) {}

// Splits at the first blank only: "id INTEGER PRIMARY KEY" gives Name "id" and DataType "INTEGER
// PRIMARY KEY"; a definition without a blank gets an empty DataType.
ColumnDef::ColumnDef(const std::string& definition) {
  const size_t blank = definition.find(' ');
  if (blank == std::string::npos) {
    Name = definition;
  } else {
    Name = definition.substr(0, blank);
    DataType = definition.substr(blank + 1);
  }
  // Fixed here and carried by copies, so a later rename still copies rows from the column's stored
  // name.
  mOriginalName = Name;
}

// Walks every catalogue row whose tbl_name matches. The table row supplies the columns and each
// index row supplies one index entry. The same ColumnDef objects go into both Columns and
// origColumns, so a later rename through Columns also changes the name seen in origColumns.
TableDefPtr TableDef::Load(const std::string& tableName, const SQLiteDatabasePtr& db) {
  if (!db) throw NilObjectException();
  RecordSetPtr rs = db->SQLSelect(
      StatementWithValues{"SELECT type,sql FROM sqlite_master WHERE tbl_name=?", {SQLValue::Text(tableName)}});
  // A name the catalogue does not know yields none rather than an empty definition.
  if (!rs || rs->RecordCount() == 0) return nullptr;

  auto def = std::make_shared<TableDef>();
  while (!rs->IsEOF()) {
    const std::string sql = FieldText(rs, "sql");
    const std::string kind = FieldText(rs, "type");
    if (kind == "table") {
      // Only the prefix's length counts; the cut assumes the form this store writes.
      const std::string prefix = "CREATE TABLE " + Sanitize(db, tableName) + " (";
      // Example: sql "CREATE TABLE t (a TEXT, b INTEGER)" with the 16-character prefix "CREATE
      // TABLE t (" leaves "a TEXT, b INTEGER)". The next line drops the closing parenthesis. An
      // sql no longer than the prefix gives no columns.
      std::string columns = prefix.size() < sql.size() ? sql.substr(prefix.size()) : std::string();
      if (!columns.empty()) columns.pop_back();
      def->Columns.clear();
      for (const std::string& piece : Split(columns, ',')) {
        auto column = std::make_shared<ColumnDef>(Strings::Trim(piece));
        def->Columns.push_back(column);
        def->origColumns.push_back(column);
        YieldToNextThread();
      }
    } else if (kind == "index") {
      std::string entry;
      // Takes the text after the first "(" up to the next parenthesis: "CREATE INDEX idx_t_a ON t
      // (a)" gives "a". A multi-column index gives one entry such as "a, b", and an sql with no
      // "(" gives an empty entry.
      const size_t open = sql.find('(');
      if (open != std::string::npos) {
        entry = sql.substr(open + 1);
        const size_t close = entry.find_first_of("()");
        if (close != std::string::npos) entry.resize(close);
      }
      def->IndexedColumns.push_back(entry);
    }
    rs->MoveNext();
    YieldToNextThread();
  }
  // This snapshot is what Save compares against to detect indexes that were removed or added.
  def->origIndexedColumns = def->IndexedColumns;
  // A freshly loaded definition has no changes, so Save returns nothing until a mutator sets this.
  def->mModified = false;
  def->mTableName = tableName;
  def->mOriginalTableName = tableName;
  def->catalogue = db;
  return def;
}

// Renaming to the current name changes nothing. Any other name forces Save to build the new table
// and copy rows into it.
void TableDef::TableName(const std::string& name) {
  if (name == mTableName) return;
  mTableName = name;
  mMustCopy = true;
  mModified = true;
}

ColumnDefPtr TableDef::ColumnWithName(const std::string& columnName) const {
  const int32_t index = IndexForColumn(columnName);
  return index < 0 ? nullptr : Columns[static_cast<size_t>(index)];
}

// Exact, case-sensitive comparison; the first match wins and -1 means absent.
int32_t TableDef::IndexForColumn(const std::string& columnName) const {
  for (size_t i = 0; i < Columns.size(); ++i) {
    if (Columns[i]->Name == columnName) return static_cast<int32_t>(i);
  }
  return -1;
}

// Matches on the stored columns' current Name. Because they share objects with Columns, a renamed
// column is found under its new name.
int32_t TableDef::IndexForOrigColumn(const std::string& columnName) const {
  for (size_t i = 0; i < origColumns.size(); ++i) {
    if (origColumns[i]->Name == columnName) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TableDef::HasColumn(const std::string& columnName) const { return IndexForColumn(columnName) >= 0; }

// An existing column only has its type changed. A name the stored table had is copied from the
// stored definition so that its OriginalName survives: drop "b" then add "b" again, and Save
// copies the old rows back into it.
void TableDef::AddColumn(const std::string& columnName, const std::string& dataType, bool indexed) {
  if (HasColumn(columnName)) {
    ChangeDatatype(columnName, dataType);
  } else {
    ColumnDefPtr column;
    const int32_t stored = IndexForOrigColumn(columnName);
    if (stored >= 0) {
      column = std::make_shared<ColumnDef>(*origColumns[static_cast<size_t>(stored)]);
      column->Name = columnName;
      column->DataType = dataType;
    } else {
      column = std::make_shared<ColumnDef>(columnName, dataType);
    }
    Columns.push_back(column);
    // mMustCopy is left alone: a genuinely new column can be added with ALTER TABLE ADD COLUMN
    // unless something else forces a rebuild.
    mModified = true;
  }
  if (indexed) AddIndex(columnName);
}

void TableDef::RenameColumn(const std::string& currentName, const std::string& newName) {
  if (ColumnDefPtr column = ColumnWithName(currentName)) {
    if (column->Name != newName) {
      column->Name = newName;
      mModified = true;
      mMustCopy = true;
    }
  }
  // Only an entry that is exactly this name is renamed; a multi-column entry such as "a, b" stays
  // as it is.
  auto entry = std::find(IndexedColumns.begin(), IndexedColumns.end(), currentName);
  if (entry != IndexedColumns.end()) {
    *entry = newName;
    mMustCopy = true;
  }
}

// Unknown names are ignored. Index entries naming the column are left in IndexedColumns.
void TableDef::DropColumn(const std::string& columnName) {
  const int32_t index = IndexForColumn(columnName);
  if (index < 0) return;
  Columns.erase(Columns.begin() + index);
  mModified = true;
  mMustCopy = true;
}

// Ignores duplicates. This does not set mModified, so an added index alone makes Save return
// nothing; it is emitted only together with another change.
void TableDef::AddIndex(const std::string& columnName) {
  if (std::find(IndexedColumns.begin(), IndexedColumns.end(), columnName) == IndexedColumns.end()) {
    IndexedColumns.push_back(columnName);
  }
}

// No change, and no rebuild, when the column is absent or already has this type.
void TableDef::ChangeDatatype(const std::string& columnName, const std::string& dataType) {
  ColumnDefPtr column = ColumnWithName(columnName);
  if (!column || column->DataType == dataType) return;
  column->DataType = dataType;
  mModified = true;
  mMustCopy = true;
}

// Sets only mMustCopy, not mModified.
void TableDef::DropIndex(const std::string& columnName) {
  auto entry = std::find(IndexedColumns.begin(), IndexedColumns.end(), columnName);
  if (entry == IndexedColumns.end()) return;
  IndexedColumns.erase(entry);
  mMustCopy = true;
}

// Sets mModified but not mMustCopy. Save then finds the stored columns missing and forces the
// rebuild itself.
void TableDef::ClearColumns() {
  Columns.clear();
  IndexedColumns.clear();
  mModified = true;
}

// Example: with "t" and "t_original" already present, the first free name is "t_original2". Names
// are compared after case folding.
std::string TableDef::SetAsideName() const {
  std::vector<std::string> names;
  if (catalogue) {
    // When there is no connection or the select returns nothing, no names are known, and the first
    // candidate is used as it is.
    if (RecordSetPtr rs = catalogue->SQLSelect("SELECT name FROM sqlite_master")) {
      for (; !rs->IsEOF(); rs->MoveNext()) names.push_back(Folded(FieldText(rs, "name")));
    }
  }
  const auto taken = [&names](const std::string& name) {
    return std::find(names.begin(), names.end(), Folded(name)) != names.end();
  };
  std::string name = mOriginalTableName + "_original";
  // A table left over under that name keeps its rows: take the next free name.
  for (int suffix = 2; taken(name); ++suffix) name = mOriginalTableName + "_original" + std::to_string(suffix);
  return name;
}

std::vector<std::string> TableDef::Save() {
  std::vector<std::string> statements;
  // Nothing to emit when there are no changes or no table name.
  if (!mModified || mTableName.empty()) return statements;
  // A definition that was never loaded has no stored table, so it is always created with CREATE
  // TABLE.
  if (mOriginalTableName.empty()) mMustCopy = true;
  if (!mMustCopy) {
    // A stored column that is no longer wanted cannot be kept by ADD COLUMN statements, so a
    // rebuild is needed.
    for (const ColumnDefPtr& stored : origColumns) {
      if (!HasColumn(stored->Name)) {
        mMustCopy = true;
        break;
      }
    }
  }
  if (!mMustCopy) {
    for (const std::string& entry : origIndexedColumns) {
      if (std::find(IndexedColumns.begin(), IndexedColumns.end(), entry) == IndexedColumns.end()) {
        mMustCopy = true;
        break;
      }
    }
  }

  // Example: table "t" and entry "a" give "CREATE INDEX idx_t_a ON t (a)".
  const auto indexStatement = [this](const std::string& entry) {
    return "CREATE INDEX idx_" + mTableName + "_" + entry + " ON " + mTableName + " (" + entry + ")";
  };

  if (mMustCopy) {
    std::string source = mOriginalTableName;
    // For a rebuild under the same name, the stored table is first moved aside. After a rename it
    // is read under its old name: "t" renamed to "u" gives CREATE TABLE u, INSERT INTO u ... FROM
    // t, DROP TABLE t.
    if (mTableName == mOriginalTableName) source = SetAsideName();
    // source is empty only for a table that never existed, and then there is nothing to move or
    // copy.
    if (!source.empty() && source != mOriginalTableName) {
      statements.push_back("ALTER TABLE " + mOriginalTableName + " RENAME TO " + source);
    }
    std::vector<std::string> definitions;
    for (const ColumnDefPtr& column : Columns) definitions.push_back(column->Name + " " + column->DataType);
    statements.push_back("CREATE TABLE " + mTableName + " (" + Strings::Join(definitions, ", ") + ")");
    if (!source.empty()) {
      std::vector<std::string> targets;
      std::vector<std::string> sources;
      for (const ColumnDefPtr& column : Columns) {
        // Columns with no stored counterpart are left out of the copy.
        if (column->OriginalName().empty()) continue;
        targets.push_back(column->Name);
        sources.push_back(column->OriginalName());
      }
      // With nothing to copy the old table is kept as it is, rows and all.
      if (!targets.empty()) {
        statements.push_back("INSERT INTO " + mTableName + " (" + Strings::Join(targets, ",") + ") SELECT " +
                             Strings::Join(sources, ",") + " FROM " + source);
        // The old table is dropped only after its rows have been copied.
        statements.push_back("DROP TABLE " + source);
      }
    }
    // Every wanted index is created on the new table, since any index on the old table goes with
    // it.
    for (const std::string& entry : IndexedColumns) statements.push_back(indexStatement(entry));
  } else {
    // Additive path: each wanted column the stored table lacks becomes an ADD COLUMN statement.
    for (const ColumnDefPtr& column : Columns) {
      if (IndexForOrigColumn(column->Name) < 0) {
        statements.push_back("ALTER TABLE " + mTableName + " ADD COLUMN " + column->Name + " " + column->DataType);
      }
    }
    // Only indexes missing from the stored snapshot are created.
    for (const std::string& entry : IndexedColumns) {
      if (std::find(origIndexedColumns.begin(), origIndexedColumns.end(), entry) == origIndexedColumns.end()) {
        statements.push_back(indexStatement(entry));
      }
    }
  }
  return statements;
}

}  // namespace ClippingDBManagerTPX
