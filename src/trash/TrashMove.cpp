// The Trash through the system's move function, looked up at run time.
#include "trash/TrashMove.h"

#include "platform/files/SystemFunction.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/text/MemoryBlock.h"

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

}  // namespace Files
