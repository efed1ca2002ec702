// The Trash through the system's move function, looked up at run time.
#include "app/Files.h"

#include <set>
#include <string>
#include <vector>

#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/SystemFunction.h"

namespace Files {

namespace {
// Do not move across volumes (4) + skip the preflight (8).
constexpr uint32_t kMoveOptions = 12;
// The size of the system's file reference.
constexpr size_t kReferenceSize = 80;
}  // namespace

bool MoveToTrashLeopard(const FolderItemPtr& item) {
  MemoryBlock newReference(kReferenceSize);
  MemoryBlock reference = NativeFileReference(item);
  try {
    auto move = reinterpret_cast<FSMoveObjectToTrashSyncProc>(
        SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"));
    return move(reference.Data(), newReference.Data(), kMoveOptions) == 0;
  } catch (const FunctionNotFoundException&) {
    return false;
  }
}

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
