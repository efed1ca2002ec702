// Moving the old database to the Trash.
#pragma once

#include <filesystem>
#include <string>

#include "platform/files/FolderItem.h"
#include "trash/TrashMove.h"

namespace Files {

// Moves the old database's own files to the Trash: the database file named
// databaseName, its companions (the name followed by ".blb", ".dat" or ".ind")
// and SQLite's journals beside it ("-journal", "-wal", "-shm"). When a full
// listing of the folder shows nothing else it goes as a whole; otherwise (also
// when the folder cannot be listed) only those files go and everything else
// stays. True when every item it tried was moved.
bool MoveOldDatabaseToTrash(const FolderItemPtr& folder, const std::string& databaseName);

// True when the item, links resolved, lies in a Trash: in or below the home
// trash's files folder, or a volume's ".Trash-UID/files" or ".Trash/UID/files".
// Such an item was taken from the Trash; a move would only rename it there.
bool InTrash(const FolderItemPtr& item);
// The rule itself, for a path and the home trash's files folder both given
// absolute and without links.
bool LiesInTrash(const std::filesystem::path& path, const std::filesystem::path& homeTrashFiles);

}  // namespace Files
