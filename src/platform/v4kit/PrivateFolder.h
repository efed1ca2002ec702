// The kit's private work folders in the temporary folder, and the removal of
// those that killed runs left there.
#pragma once

#include <filesystem>

#include "platform/files/FileDescriptor.h"

namespace Valentina {

// A folder of our own, "kepla-v4-XXXXXX" (mode 0700) in the temporary folder,
// removed with all it holds when the object goes: SQLite's work files and
// copies of the user's data there are out of everyone else's reach. A lock on
// the file "lock" inside is held while the object lives, so another run can
// tell this folder from one whose run was killed. Raises IOException when the
// folder cannot be made.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // A name inside the folder, its folders' links resolved.
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  UniqueFd folder_;
  UniqueFd lock_;  // closed last: the folder is gone by then
};

// Removes from the temporary folder the private folders that killed runs of
// this user left: those whose lock can be taken, and empty ones without a
// lock. A folder of another user, a link, a folder whose lock is held (its run
// is still going) or one that holds data but no lock file stays. Nothing is
// followed through a link. Failures are ignored: this is tidying up.
void RemoveAbandonedFolders();

}  // namespace Valentina
