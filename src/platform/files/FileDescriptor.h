// The one owner of a file descriptor (a file, a folder, a pidfd).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// Closes its descriptor exactly once, at the latest when it goes. Move-only;
// the destructor never throws and ignores close's result, so where a failed
// write may show only at close, call Close() and look at what it says.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  // -1 when none is held.
  int Get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Hands the descriptor over; nothing is held afterwards.
  int Release() noexcept { return std::exchange(fd_, -1); }

  // Closes what is held (its result ignored) and holds fd instead.
  void Reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) {
      const int saved = errno;
      ::close(old);
      errno = saved;
    }
  }

  // Closes now: 0, or close's errno value. Nothing is held afterwards, also
  // after a failure (the descriptor is gone either way on Linux).
  int Close() noexcept {
    const int old = Release();
    if (old < 0 || ::close(old) == 0) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

// Whether two looks at a name, or a name and an open descriptor, saw one file: a
// name swapped for another file (a link, say) between the two shows as different.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
