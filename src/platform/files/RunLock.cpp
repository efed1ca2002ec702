// The lock file of a run: made in place, locked with flock, removed as the lock ends.
#include "platform/files/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace {

// Makes the folder and its missing parents, each private as a user's
// configuration folder is made; 0 or the errno value of the first failure.
int MakeFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, ec);
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

RunLock::RunLock(const std::filesystem::path& folder, const std::string& name) : name_(name) {
  error_ = MakeFolders(folder);
  if (error_ != 0) return;
  folder_.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_) {
    error_ = errno;
    return;
  }
  // The run that held the lock removes the file as it ends: one that locked
  // the file meanwhile holds a name that is gone, and tries again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Non-blocking: a FIFO planted at the name must not hold the open.
    UniqueFd file(::openat(folder_.Get(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file) {
      error_ = errno;
      return;
    }
    struct stat opened {};
    if (::fstat(file.Get(), &opened) != 0) {
      error_ = errno;
      return;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
      error_ = EPERM;
      return;
    }
    int locked;
    while ((locked = ::flock(file.Get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      if (errno == EWOULDBLOCK) {
        state_ = State::kHeldElsewhere;
      } else {
        error_ = errno;
      }
      return;
    }
    struct stat named {};
    if (::fstatat(folder_.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
      file_ = std::move(file);
      state_ = State::kHeld;
      return;
    }
  }
  error_ = EAGAIN;
}

RunLock::~RunLock() {
  if (state_ != State::kHeld) return;
  // Removed while still locked, and only while the name is still this file.
  struct stat held {}, named {};
  if (::fstat(file_.Get(), &held) == 0 && ::fstatat(folder_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(held, named)) {
    ::unlinkat(folder_.Get(), name_.c_str(), 0);
  }
}
