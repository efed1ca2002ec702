// The store's location, connection, schema work and transactions.
#include "store/ClippingDBManagerTPX.h"

#include "platform/dialogs/MessageDialog.h"
#include "platform/files/MBSFolders.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/text/Text.h"
#include "store/SideFiles.h"
#include "store/TableDef.h"
#include "ui/AlertDisplayer.h"
#include "ui/Alerts.h"

namespace ClippingDBManagerTPX {

SQLiteDatabasePtr PrimaryDatabase;
int32_t TransactionLevel = 0;
bool gWantsVacuum = false;

namespace {

// The bundle found for the connection it was found with.
struct BundleOfOpening {
  std::weak_ptr<SQLiteDatabase> connection;
  FolderItemPtr bundle;
};

BundleOfOpening& CachedBundle() {
  static BundleOfOpening cached;
  return cached;
}

struct ColumnSpec {
  const char* name;
  const char* type;
};
struct TableSpec {
  const char* name;
  std::vector<ColumnSpec> columns;
};

// The layout every opening brings the store to, in creation order.
const std::vector<TableSpec>& Schema() {
  static const std::vector<TableSpec> kSchema = {
      {"clippingSetTable",
       {{"ID", "Integer"},
        {"creationDateTime", "TimeStamp"},
        {"modificationDateTime", "TimeStamp"},
        {"the_position", "Integer"},
        {"name", "Text"},
        {"binCount", "Integer"}}},
      {"clippingTable",
       {{"ID", "Integer"},
        {"clippingSetTablePointer", "Integer"},
        {"creationDateTime", "TimeStamp"},
        {"modificationDateTime", "TimeStamp"},
        {"the_position", "Integer"},
        {"name", "Text"},
        {"previewStyle", "SmallInt"},
        {"type", "Integer"},
        {"fileAlias_b64", "Blob"}}},
      {"clippingFlavorTable",
       {{"ID", "Integer"},
        {"clippingTablePointer", "Integer"},
        {"type", "Integer"},
        {"uti", "Text"},
        {"flags", "SmallInt"},
        {"the_data_encoding", "Text"},
        {"the_data_b64", "Blob"},
        {"the_data_filename", "Text"},
        {"the_data_filetype", "Integer"},
        {"the_data_MD5", "Blob"}}},
      {"clippingsSettingsTable", {{"currentClippingSetPosition", "Integer"}}},
  };
  return kSchema;
}

// Tells the user a folder of the store can't be made, then requests the quit.
void FolderFailure(const FolderItemPtr& item) {
  const std::string message = "Can't create folder at: " + item->NativePath() + kEndOfLine + kEndOfLine +
                              "Kepla will quit now.";
  System::DebugLog(message);
  MsgBox(message);
  HandleQuit();
}

// Runs a list of statements on the given connection. A rejected statement
// does not stop the rest: a rebuild's later steps still run.
void SQLExecute(const SQLiteDatabasePtr& db, const std::vector<std::string>& statements) {
  for (const std::string& statement : statements) {
    db->SQLExecute(statement);
    YieldToNextThread();
  }
}

[[noreturn]] void FailureExit() {
  AlertDisplayer::DisplayAlert(Alerts::Instance().CantOpenDatabaseAlert());
  HandleQuit();
}

// The opening steps; false where the opening has failed.
bool InitSteps() {
  FolderItemPtr bundle = KeplaClippingsBundle(true);
  // The entry itself: a link there is refused by the opening, never followed.
  FolderItemPtr file = bundle->TrueChild("master.db");
  if (!file) return false;
  PrimaryDatabase = std::make_shared<SQLiteDatabase>();
  CachedBundle() = {PrimaryDatabase, bundle};
  PrimaryDatabase->DatabaseFile = file;
  if ((!file->Exists() && !PrimaryDatabase->CreateDatabaseFile()) || !PrimaryDatabase->Connect()) {
    System::DebugLog("Failed to open database: " + file->NativePath() + " (" + PrimaryDatabase->ErrorMessage() + ")");
    return false;
  }

  // The schema work has its own transaction, outside the nesting count.
  PrimaryDatabase->SQLExecute("BEGIN TRANSACTION");
  for (const TableSpec& spec : Schema()) {
    TableDefPtr table = Table(spec.name, false);
    if (!table) throw NilObjectException();
    for (const ColumnSpec& column : spec.columns) {
      const std::string name = column.name;
      table->AddColumn(name, column.type, name == "ID");
    }
    SQLExecute(PrimaryDatabase, table->Save());
  }
  PrimaryDatabase->SQLExecute("COMMIT TRANSACTION");

  PrimaryDatabase->Close();
  return PrimaryDatabase->Connect();
}

// The open connection, opening the store first when it is closed.
SQLiteDatabasePtr OpenConnection() {
  if (!PrimaryDatabase) Init();
  if (!PrimaryDatabase) throw NilObjectException();
  return PrimaryDatabase;
}

// Runs a statement whose rejection must not pass silently.
void ExecuteOrRaise(const std::string& sql) {
  SQLiteDatabasePtr db = OpenConnection();
  db->SQLExecute(sql);
  db->RaiseLastError();
}

}  // namespace

FolderItemPtr KeplaSupportFolder() {
  FolderItemPtr appSupport = CreateApplicationSupportFolderMBS(kUserDomain);
  if (!appSupport || !appSupport->Exists()) return nullptr;
  FolderItemPtr folder = appSupport->Child("Kepla");
  if (!folder) throw NilObjectException();
  if (!folder->Exists()) folder->CreateAsFolder();
  if (!folder->Exists() || !folder->Directory()) FolderFailure(folder);
  return folder;
}

FolderItemPtr KeplaClippingsBundle(bool create) {
  FolderItemPtr support = KeplaSupportFolder();
  if (!support) throw NilObjectException();
  FolderItemPtr bundle = support->Child("Kepla Clippings.kepladb");
  if (!bundle) throw NilObjectException();
  if (create && !bundle->Exists()) {
    bundle->CreateAsFolder();
    if (!bundle->Exists() || !bundle->Directory()) FolderFailure(bundle);
  }
  return bundle;
}

FolderItemPtr DatabaseFile() { return KeplaClippingsBundle(true)->TrueChild("master.db"); }

FolderItemPtr StoreBundle() {
  BundleOfOpening& cached = CachedBundle();
  if (PrimaryDatabase && cached.bundle && cached.connection.lock() == PrimaryDatabase) return cached.bundle;
  return KeplaClippingsBundle(true);
}

void Init() {
  if (PrimaryDatabase) return;
  bool opened = false;
  try {
    opened = InitSteps();
  } catch (const EndException&) {
    // The folder message has requested the quit already.
    throw;
  } catch (...) {
    opened = false;
  }
  // Whatever the alert or the quit request raises goes to the caller.
  if (!opened) FailureExit();
}

void SQLExecute(const std::string& sql) {
  SQLiteDatabasePtr db = OpenConnection();
  db->SQLExecute(sql);
  // Inside the store's transaction a lost statement would be committed as
  // if it had run; outside one, rejections are ignored.
  if (db->Error() && TransactionLevel > 0) db->RaiseLastError();
}

void SQLExecute(const StatementWithValues& statement) {
  SQLiteDatabasePtr db = OpenConnection();
  db->SQLExecute(statement);
  if (db->Error() && TransactionLevel > 0) db->RaiseLastError();
}

RecordSetPtr SQLSelect(const std::string& sql) { return OpenConnection()->SQLSelect(sql); }

RecordSetPtr SQLSelect(const StatementWithValues& query) { return OpenConnection()->SQLSelect(query); }

void BeginTransaction() {
  if (TransactionLevel == 0) ExecuteOrRaise("BEGIN TRANSACTION");
  ++TransactionLevel;
}

void CommitTransaction(bool force) {
  if (TransactionLevel == 0) return;
  if (force && TransactionLevel > 1) TransactionLevel = 1;
  --TransactionLevel;
  if (TransactionLevel == 0) {
    SQLiteDatabasePtr db = OpenConnection();
    sidefiles::SyncBeforeCommit();
    db->SQLExecute("COMMIT TRANSACTION");
    TransactionLevel = 0;
    db->RaiseLastError();
    sidefiles::Committed();
    if (gWantsVacuum) SQLExecute("VACUUM clippingFlavorTable");
  }
}

void CloseDatabase() {
  try {
    CommitTransaction(true);
  } catch (...) {
    if (PrimaryDatabase) PrimaryDatabase->Close();
    PrimaryDatabase.reset();
    TransactionLevel = 0;
    throw;
  }
  if (PrimaryDatabase) PrimaryDatabase->Close();
  PrimaryDatabase.reset();
  TransactionLevel = 0;
}

DatePtr Now() {
  auto now = std::make_shared<Date>();
  now->SetGMTOffset(0);
  return now;
}

std::string Sanitize(const SQLiteDatabasePtr& /*db*/, const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

TableDefPtr Table(const std::string& tableName, bool existingOnly) {
  TableDefPtr table = TableDef::Load(tableName, PrimaryDatabase);
  if (table) return table;
  if (existingOnly) return nullptr;
  table = std::make_shared<TableDef>();
  table->TableName(tableName);
  return table;
}

}  // namespace ClippingDBManagerTPX
