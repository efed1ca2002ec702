// The table of system functions and the Trash move through GIO.
#include "platform/SystemFunction.h"

#include <gio/gio.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "platform/RuntimeException.h"

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Carbon status codes for the failures callers may tell apart.
constexpr int32_t kNoErr = 0;
constexpr int32_t kIOErr = -36;
constexpr int32_t kFnfErr = -43;
constexpr int32_t kPermErr = -54;
constexpr int32_t kParamErr = -50;

// Target and options are ignored. source must be a NUL-terminated path; null or empty gives
// paramErr.
int32_t MoveObjectToTrash(const void* source, void* /*target*/, uint32_t /*options*/) {
  if (!source) return kParamErr;
  const char* path = static_cast<const char*>(source);
  if (*path == '\0') return kParamErr;
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path));
  GError* raw = nullptr;
  // GIO renames into the Trash of the item's own device and never copies.
  if (g_file_trash(file.get(), nullptr, &raw)) return kNoErr;
  std::unique_ptr<GError, ErrorFree> error(raw);
  // Only GIO's not-found and permission errors get their own codes; every other failure is ioErr.
  if (error && error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_NOT_FOUND) return kFnfErr;
    if (error->code == G_IO_ERROR_PERMISSION_DENIED) return kPermErr;
  }
  return kIOErr;
}

using Key = std::pair<std::string, std::string>;

std::map<Key, SystemFunction::Entry>& Table() {
  // The table is built on first use. Entries are stored as the generic Entry, and the caller must
  // cast one back to its own type, here FSMoveObjectToTrashSyncProc.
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
  // A registered null entry counts as absent, so registering null takes a function out of reach.
  if (found == Table().end() || !found->second) {
    throw FunctionNotFoundException("The function " + name + " is not in the library " + library);
  }
  return found->second;
}

Entry Register(const std::string& library, const std::string& name, Entry entry) {
  // operator[] adds the slot when it is missing, so the previous entry returned for a new name is
  // null.
  Entry& slot = Table()[{library, name}];
  return std::exchange(slot, entry);
}

}  // namespace SystemFunction

MemoryBlock NativeFileReference(const FolderItemPtr& item) {
  if (!item) throw NilObjectException("No item given");
  const std::string path = item->NativePath();
  // The block is one byte longer than the path, and only the path's bytes are copied into it.
  MemoryBlock reference(path.size() + 1);
  std::memcpy(reference.Data(), path.data(), path.size());
  return reference;
}
