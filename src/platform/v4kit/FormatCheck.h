// The check that a file is a sound format-1 version-4 database.
#pragma once

#include <string>

struct sqlite3;

namespace Valentina {

// Refuses, with VException and the reason, a file that is not a sound format-1
// database: damaged, another format, a missing table or column, a view or
// virtual table under a table's name, a value of the wrong kind, a record
// without a record ID or sharing one with another record of its table, or a
// clipping of a stored set outside the bins or sharing one.
void CheckFormat1(sqlite3* db, const std::string& path);

}  // namespace Valentina
