// Moving the old database to the Trash.
#pragma once

#include <string>

#include "app/TrashMove.h"
#include "platform/FolderItem.h"

namespace Files {

// Moves the old database's own files to the Trash: the database file named
// databaseName, its companions (the name followed by ".blb", ".dat" or ".ind")
// and SQLite's journals beside it ("-journal", "-wal", "-shm"). When a full
// listing of the folder shows nothing else it goes as a whole; otherwise (also
// when the folder cannot be listed) only those files go and everything else
// stays. True when every item it tried was moved.
bool MoveOldDatabaseToTrash(const FolderItemPtr& folder, const std::string& databaseName);

}  // namespace Files
