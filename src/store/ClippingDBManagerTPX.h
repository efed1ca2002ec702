// The version-5 clippings store: its folders, its one SQLite connection, the
// schema work on opening, and nested transactions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/FolderItem.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/text/Date.h"

namespace ClippingDBManagerTPX {

class TableDef;
using TableDefPtr = std::shared_ptr<TableDef>;

// A stored clipping or flavor row lacks a column the program reads.
class IncompleteDBRecordException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};

// The one connection to "master.db"; none while the store is closed.
extern SQLiteDatabasePtr PrimaryDatabase;
// Nesting depth of BeginTransaction / CommitTransaction.
extern int32_t TransactionLevel;
// Set by every row deletion and never reset: each later outermost commit is
// followed by a vacuum request.
extern bool gWantsVacuum;

// "Kepla" in the user's Application Support folder, created when missing;
// none when the Application Support folder is not available. When "Kepla"
// cannot be made a folder, tells the user and requests the quit.
FolderItemPtr KeplaSupportFolder();
// "Kepla Clippings.kepladb" in the support folder, created (and checked) only
// when create is true. Raises NilObjectException without a support folder.
FolderItemPtr KeplaClippingsBundle(bool create);
// "master.db" in the bundle, itself (a link there is not followed).
FolderItemPtr DatabaseFile();
// The bundle of the open store, found once per opening of the connection and
// handed out again while that connection stands; the side files live in it.
// With the store closed, KeplaClippingsBundle(true).
FolderItemPtr StoreBundle();

// Opens the store and brings its four tables up to date, unless it is open.
// On failure shows the "can't open" alert and requests the quit.
void Init();

// Runs one statement, opening the store first when needed. Inside a
// transaction begun with BeginTransaction a statement that SQLite rejects
// raises IOException with SQLite's message; outside one it is ignored.
void SQLExecute(const std::string& sql);
void SQLExecute(const StatementWithValues& statement);
// Runs a query, opening the store first when needed; none when it fails.
RecordSetPtr SQLSelect(const std::string& sql);
RecordSetPtr SQLSelect(const StatementWithValues& query);

// Only the step from level 0 to 1 sends BEGIN (a rejected BEGIN raises
// IOException) and only the return to 0 sends COMMIT.
void BeginTransaction();
// force commits at once whatever the depth. The side files written so far
// are made durable first (SideFiles.h): when that fails, or COMMIT is
// rejected, IOException. Otherwise, once any row was deleted, a vacuum follows.
void CommitTransaction(bool force);
// Commits whatever is open and closes the connection. When the commit is
// rejected the connection is closed all the same (SQLite rolls the
// transaction back) and the IOException passes on.
void CloseDatabase();

// The current time expressed in UTC.
DatePtr Now();
// The text with every single quote doubled; the database is not used.
std::string Sanitize(const SQLiteDatabasePtr& db, const std::string& text);
// The stored table's definition, or a new one for a missing table; none for
// a missing table when existingOnly is true.
TableDefPtr Table(const std::string& tableName, bool existingOnly);

}  // namespace ClippingDBManagerTPX
