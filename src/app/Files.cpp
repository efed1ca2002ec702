// Which of the old database's files go to the Trash, and whether its folder goes with them.
#include "app/Files.h"

#include <set>
#include <string>
#include <vector>

#include "platform/runtime/RuntimeException.h"

namespace Files {

bool MoveOldDatabaseToTrash(const FolderItemPtr& folder, const std::string& databaseName) {
  if (!folder) throw NilObjectException();
  const std::set<std::string> own = {databaseName,           databaseName + ".blb",     databaseName + ".dat",
                                     databaseName + ".ind",  databaseName + "-journal", databaseName + "-wal",
                                     databaseName + "-shm"};
  std::vector<FolderItemPtr> files;
  bool onlyOwn = true;
  const int32_t count = folder->Count();
  for (int32_t i = 1; i <= count; ++i) {
    FolderItemPtr entry = folder->TrueItem(i);
    if (!entry) continue;
    // A folder of the same name is not the database's: it stays, and so does the folder around it.
    if (own.count(entry->Name()) && !entry->Directory()) {
      files.push_back(entry);
    } else {
      onlyOwn = false;
    }
  }
  if (onlyOwn) return MoveToTrashLeopard(folder);
  bool moved = !files.empty();
  for (const FolderItemPtr& file : files) moved = MoveToTrashLeopard(file) && moved;
  return moved;
}

}  // namespace Files
