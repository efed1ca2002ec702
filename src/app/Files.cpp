// Which of the old database's files go to the Trash, and whether its folder goes with them.
#include "app/Files.h"

#include <set>
#include <string>
#include <vector>

#include "platform/RuntimeException.h"

namespace Files {

bool MoveOldDatabaseToTrash(const FolderItemPtr& folder, const std::string& databaseName) {
  if (!folder) throw NilObjectException();
  const std::set<std::string> own = {databaseName,           databaseName + ".blb",     databaseName + ".dat",
                                     databaseName + ".ind",  databaseName + "-journal", databaseName + "-wal",
                                     databaseName + "-shm"};
  // A folder whose listing fails (one that may be entered but not read) may hold
  // anything, someone else's files too: only the database's own files go then.
  bool onlyOwn = folder->Listable();
  const int32_t count = onlyOwn ? folder->Count() : 0;
  for (int32_t i = 1; i <= count && onlyOwn; ++i) {
    FolderItemPtr entry = folder->TrueItem(i);
    // A folder of the same name is not the database's: it stays, and so does the folder around it.
    if (entry && !(own.count(entry->Name()) && !entry->Directory())) onlyOwn = false;
  }
  if (onlyOwn) return MoveToTrashLeopard(folder);
  // By name, which needs no listing.
  std::vector<FolderItemPtr> files;
  for (const std::string& name : own) {
    FolderItemPtr file = folder->TrueChild(name);
    if (file && file->Exists() && !file->Directory()) files.push_back(file);
  }
  bool moved = !files.empty();
  for (const FolderItemPtr& file : files) moved = MoveToTrashLeopard(file) && moved;
  return moved;
}

}  // namespace Files
