// System functions looked up by library and name at run time, as the program
// reaches operating-system services that may be missing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/text/MemoryBlock.h"

namespace SystemFunction {

// The untyped entry; callers cast it to the function's own type.
using Entry = void (*)();

// Raises FunctionNotFoundException when the library has no such function.
Entry Lookup(const std::string& library, const std::string& name);
// Installs an entry (none removes it) and returns the one it replaces; tests
// use it to stand in for a system that lacks a function.
Entry Register(const std::string& library, const std::string& name, Entry entry);

}  // namespace SystemFunction

// "Carbon" / "FSMoveObjectToTrashSync": moves the item whose native reference
// is at source to the Trash (never across devices) and returns 0 when it was
// moved (MoveObjectToTrash in Trash.h). target receives nothing; options are
// the Carbon file-operation flags.
using FSMoveObjectToTrashSyncProc = int32_t (*)(const void* source, void* target, uint32_t options);

// The item's native file reference: its path as bytes, NUL-terminated.
// Raises NilObjectException for none.
MemoryBlock NativeFileReference(const FolderItemPtr& item);
