// Private work folders, locked for their run's life, and the removal of those
// whose run was killed.
#include "platform/v4kit/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FolderItem.h"
#include "platform/runtime/RuntimeException.h"

namespace Valentina {

namespace {

constexpr std::string_view kPrefix = "kepla-v4-";
constexpr size_t kRandomPart = 6;  // mkdtemp's XXXXXX
const char kLockName[] = "lock";

bool IsFolderName(std::string_view name) {
  return name.size() == kPrefix.size() + kRandomPart && name.substr(0, kPrefix.size()) == kPrefix;
}

// The names in an open folder, "." and ".." left out.
std::vector<std::string> Names(int folder) {
  std::vector<std::string> names;
  const int fd = ::dup(folder);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes what the open folder holds, the lock file last; a link is removed,
// never followed.
void Empty(int folder) {
  for (const std::string& name : Names(folder)) {
    if (name == kLockName) continue;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      UniqueFd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (inner) Empty(inner.Get());
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  ::unlinkat(folder, kLockName, 0);
}

// Removes the folder named name in parent when its run has ended.
void RemoveIfAbandoned(int parent, const std::string& name) {
  struct stat named {};
  if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(named.st_mode) || named.st_uid != ::geteuid()) return;
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!folder || ::fstat(folder.Get(), &opened) != 0 || !SameFile(named, opened)) return;
  UniqueFd lock(::openat(folder.Get(), kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!lock) {
    // Killed before its lock was made, so it holds nothing; or made by a run
    // that locks nothing, which may still be going: only an empty one goes.
    if (errno == ENOENT) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    return;
  }
  struct stat lockInfo {};
  if (::fstat(lock.Get(), &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode) || lockInfo.st_uid != ::geteuid()) return;
  if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return;  // its run is still going
  Empty(folder.Get());
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

PrivateFolder::PrivateFolder() {
  const FolderItemPtr temporary = SpecialFolder::Temporary();
  if (!temporary) throw NilObjectException("No temporary folder");
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::canonical(temporary->Path(), ec);
  if (ec) ThrowErrno("Cannot make a private folder in " + temporary->NativePath(), ec.value());
  // Another run tidying up may take a folder made here before its lock is
  // held; then a new one is made.
  for (int attempt = 0;; ++attempt) {
    std::string folder = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(folder.data())) ThrowErrno("Cannot make a private folder in " + folder, errno);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd lock(dir ? ::openat(dir.Get(), kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
    int error = lock ? 0 : errno;
    if (lock) {
      while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
          error = errno;
          break;
        }
      }
    }
    struct stat held {}, named {};
    if (error == 0 && (::fstat(lock.Get(), &held) != 0 ||
                       ::fstatat(dir.Get(), kLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(held, named))) {
      error = ENOENT;  // taken away meanwhile
    }
    if (error == 0) {
      path_ = folder;
      folder_ = std::move(dir);
      lock_ = std::move(lock);
      return;
    }
    if (dir) {
      Empty(dir.Get());
      ::rmdir(folder.c_str());
    }
    if (error != ENOENT || attempt >= 10) ThrowErrno("Cannot make a private folder in " + folder, error);
  }
}

PrivateFolder::~PrivateFolder() {
  Empty(folder_.Get());
  ::rmdir(path_.c_str());
}

void RemoveAbandonedFolders() {
  const FolderItemPtr temporary = SpecialFolder::Temporary();
  if (!temporary) return;
  UniqueFd parent(::open(temporary->Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return;
  for (const std::string& name : Names(parent.Get())) {
    if (IsFolderName(name)) RemoveIfAbandoned(parent.Get(), name);
  }
}

}  // namespace Valentina
