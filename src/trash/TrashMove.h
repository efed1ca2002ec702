// Moving one item to the Trash, on its own so that the importer can move its logs
// without linking the application.
#pragma once

#include "platform/files/FolderItem.h"

namespace Files {

// True when the system moved the item to the Trash (never across devices).
// False when the system lacks the move or refuses it (a locked or missing
// item). None raises NilObjectException.
bool MoveToTrashLeopard(const FolderItemPtr& item);

}  // namespace Files
