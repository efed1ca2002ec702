// The version-4 kit's database object: a converted file opened for queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/sql/SQLStatement.h"
#include "platform/v4kit/VCursor.h"
#include "platform/v4kit/VException.h"

namespace Valentina {
// An open connection with its prepared shapes.
namespace engine {
struct Connection;
}  // namespace engine
}  // namespace Valentina

// A converted (format-2) database, opened read-only and immutable: nothing
// else may change the file while it is open.
class VDatabase {
 public:
  explicit VDatabase(int32_t storageType = 1);
  ~VDatabase();
  VDatabase(const VDatabase&) = delete;
  VDatabase& operator=(const VDatabase&) = delete;

  // Raises VException when the file cannot be opened or is not in format 2,
  // NilObjectException for none.
  void Open(const FolderItemPtr& file);
  void Close();
  bool IsOpen() const;

  // Runs the query; none on an SQL error. The SQL trace sees it with its
  // cursor options (a query refused because the database is not open is
  // never sent, and not traced). Cursor location, lock type and
  // direction are accepted for the callers' sake: every cursor here is a
  // read-only snapshot that can go back to its first record. Raises VException
  // when the database is not open.
  VCursorPtr SqlSelect(const std::string& query, int32_t cursorLocation = 1, int32_t lockType = 2,
                       int32_t direction = 1);
  // The same for a query with bound values: its shape is prepared once per
  // connection.
  VCursorPtr SqlSelect(const StatementWithValues& query, int32_t cursorLocation = 1, int32_t lockType = 2,
                       int32_t direction = 1);

  // How dates are written as text; the files here always hold "YYYY-MM-DD HH:MM:SS".
  int32_t DateFormat = 0;
  std::string DateSep = "/";
  std::string TimeSep = ":";
  int32_t StorageType;

 private:
  // kept: through the connection's prepared shapes.
  VCursorPtr Select(const StatementWithValues& query, bool kept, const CursorOptions& cursor);

  std::unique_ptr<Valentina::engine::Connection> connection_;
};
using VDatabasePtr = std::shared_ptr<VDatabase>;
