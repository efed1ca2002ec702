// A lock file that one process at a time holds for the life of an object: the
// way runs working on the same files leave the work to one of them.
#pragma once

#include <filesystem>
#include <string>

#include "platform/files/FileDescriptor.h"

// Takes an exclusive lock on the file name in folder, without waiting. The
// folder is made (mode 0700, with its missing parents) when it is not there;
// the file is made private (mode 0600) when it is not there and is never
// reached through a link at its name; one of another user, or that is no
// regular file, is not locked. The lock is held while the object lives; the
// file goes as it ends, so only a process that ended without unwinding (one
// that was killed) leaves it behind, unlocked, for the next to take over.
class RunLock {
 public:
  enum class State {
    kHeld,
    kHeldElsewhere,  // another process holds the lock on this file
    kUnavailable,    // the file cannot be made or locked: Error() says why
  };

  RunLock(const std::filesystem::path& folder, const std::string& name);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  State Status() const { return state_; }
  // The errno value that made the lock unavailable; 0 otherwise.
  int Error() const { return error_; }

 private:
  State state_ = State::kUnavailable;
  int error_ = 0;
  std::string name_;
  UniqueFd folder_;
  UniqueFd file_;
};
