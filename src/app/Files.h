// Moving the old database to the Trash.
#pragma once

#include <string>

#include "app/TrashMove.h"
#include "platform/files/FolderItem.h"

namespace Files {

// Moves the old database's own files to the Trash: the database file named
// databaseName, its companions (the name followed by ".blb", ".dat" or ".ind")
// and SQLite's journals beside it ("-journal", "-wal", "-shm"). When the folder
// holds nothing else it goes as a whole; otherwise only those files go and
// everything else stays. True when every item it tried was moved.
bool MoveOldDatabaseToTrash(const FolderItemPtr& folder, const std::string& databaseName);

}  // namespace Files
