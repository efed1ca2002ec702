// Regular files written by replacing their name and read without following links.
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

#include "platform/runtime/RuntimeException.h"

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A name in the folder that nothing else uses, created exclusively; the
// descriptor and the name.
std::pair<int, std::string> CreateTemporary(const std::filesystem::path& target) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t n = seed ^ (counter++ * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(::getpid());
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(n % 1000000007ull);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return {fd, temporary.string()};
    if (errno != EEXIST) ThrowErrno("open", errno);
  }
  ThrowErrno("open", EEXIST);
}

}  // namespace

bool WriteAll(int fd, std::string_view text) {
  errno = 0;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceRegularFile(const FolderItemPtr& file, const std::string& bytes) {
  const std::filesystem::path& target = file->Path();
  struct stat before {};
  const bool regularBefore = ::lstat(target.c_str(), &before) == 0 && S_ISREG(before.st_mode);

  auto [raw, temporary] = CreateTemporary(target);
  FileDescriptor fd(raw);
  try {
    if (!WriteAll(fd.Get(), bytes)) ThrowErrno("write", errno != 0 ? errno : ENOSPC);
    if (::close(fd.Release()) != 0) ThrowErrno("close", errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) ThrowErrno("rename", errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  return !regularBefore;
}

bool CreateNewRegularFile(const FolderItemPtr& file, std::string_view bytes) {
  const std::filesystem::path& target = file->Path();
  // The same mode as a replacing write gives its fresh file.
  FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.Get() < 0) {
    if (errno == EEXIST) return false;
    ThrowErrno("open", errno);
  }
  try {
    if (!WriteAll(fd.Get(), bytes)) ThrowErrno("write", errno != 0 ? errno : ENOSPC);
    if (::close(fd.Release()) != 0) ThrowErrno("close", errno);
  } catch (...) {
    ::unlink(target.c_str());
    throw;
  }
  return true;
}

std::string ReadRegularFile(const FolderItemPtr& file) {
  FileDescriptor fd(::open(file->Path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) ThrowErrno("open", errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) ThrowErrno("stat", errno);
  if (!S_ISREG(info.st_mode)) ThrowErrno("open", EINVAL);
  // The length is a 32-bit count.
  std::string bytes(static_cast<size_t>(static_cast<uint32_t>(info.st_size)), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("read", errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}
