// The table of system functions looked up by library and name.
#include "platform/files/SystemFunction.h"

#include <cstring>
#include <map>
#include <utility>

#include "platform/files/Trash.h"
#include "platform/runtime/RuntimeException.h"

namespace {

using Key = std::pair<std::string, std::string>;

// The table is a function-local static, so it is built on first use, whichever of Lookup or
// Register comes first, and it starts with the one built-in entry that points at
// MoveObjectToTrash.
std::map<Key, SystemFunction::Entry>& Table() {
  static std::map<Key, SystemFunction::Entry> table = {
      {{"Carbon", "FSMoveObjectToTrashSync"},
       reinterpret_cast<SystemFunction::Entry>(static_cast<FSMoveObjectToTrashSyncProc>(&MoveObjectToTrash))},
  };
  return table;
}

}  // namespace

namespace SystemFunction {

Entry Lookup(const std::string& library, const std::string& name) {
  auto found = Table().find({library, name});
  // Register with a null entry leaves the key in the map with a null value, so this check makes
  // such a key fail like one never added.
  if (found == Table().end() || !found->second) {
    throw FunctionNotFoundException("The function " + name + " is not in the library " + library);
  }
  return found->second;
}

Entry Register(const std::string& library, const std::string& name, Entry entry) {
  // operator[] adds a null slot for a new key, so the entry returned for a first registration is
  // null.
  Entry& slot = Table()[{library, name}];
  return std::exchange(slot, entry);
}

}  // namespace SystemFunction

MemoryBlock NativeFileReference(const FolderItemPtr& item) {
  if (!item) throw NilObjectException("No item given");
  const std::string path = item->NativePath();
  // One byte past the path's length, for the terminating NUL.
  MemoryBlock reference(path.size() + 1);
  std::memcpy(reference.Data(), path.data(), path.size());
  return reference;
}
