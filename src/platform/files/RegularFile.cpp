// Regular files made new in place of a name and read without following links.
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

#include "platform/runtime/RuntimeException.h"

namespace {

// A hidden name beside the target that nothing else uses, created
// exclusively; the descriptor and the name.
std::pair<UniqueFd, std::filesystem::path> CreateTemporary(const std::filesystem::path& target, mode_t mode) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t n = seed ^ (counter++ * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(::getpid());
    std::filesystem::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + ".tmp-" + std::to_string(n % 1000000007ull));
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return {std::move(fd), temporary};
    if (errno != EEXIST) ThrowErrno("open", errno);
  }
  ThrowErrno("open", EEXIST);
}

FileSystemSync& SyncSlot() {
  static FileSystemSync sync;
  return sync;
}

}  // namespace

void SyncFolder(int fd) { (void)::fsync(fd); }

void SyncFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) SyncFolder(fd.Get());
}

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

NewFile::NewFile(std::filesystem::path target, mode_t mode, Placement placement, Durability durability)
    : target_(std::move(target)), durability_(durability) {
  if (placement == Placement::Renamed) {
    auto [fd, temporary] = CreateTemporary(target_, mode);
    fd_ = std::move(fd);
    written_ = std::move(temporary);
    return;
  }
  // Whatever cannot be removed at the name (a folder that holds anything)
  // makes the exclusive open fail.
  if (placement == Placement::Direct) std::remove(target_.c_str());
  fd_.Reset(::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd_) ThrowErrno("open", errno);
  written_ = target_;
}

NewFile::~NewFile() {
  if (committed_) return;
  fd_.Reset();
  ::unlink(written_.c_str());
}

void NewFile::Commit() {
  const bool durable = durability_ == Durability::Durable;
  // A deferred file waits for the one sync of its file system: write-back
  // started here for each file cost the import more than it saved that sync.
  int error = durable && ::fsync(fd_.Get()) != 0 ? errno : 0;
  const char* what = "fsync";
  if (error == 0) {
    what = "close";
    error = fd_.Close();
  }
  if (error == 0 && written_ != target_) {
    what = "rename";
    if (::rename(written_.c_str(), target_.c_str()) != 0) error = errno;
  }
  if (error != 0) ThrowErrno(what, error);  // the destructor removes the file
  committed_ = true;
  // The file is in place by now: a folder that cannot be synced (some file
  // systems refuse it) leaves it there and is no failure of the write.
  if (durable) SyncFolder(target_.parent_path());
}

bool ReplaceRegularFile(const FolderItemPtr& file, std::string_view bytes) {
  const std::filesystem::path& target = file->Path();
  bool regularBefore = false;
  std::optional<NewFile> replacement;
  try {
    replacement.emplace(target, 0644, NewFile::Placement::AtFreeName, NewFile::Durability::Deferred);
  } catch (const IOException& e) {
    if (e.ErrorNumber != EEXIST) throw;
    struct stat before {};
    regularBefore = ::lstat(target.c_str(), &before) == 0 && S_ISREG(before.st_mode);
    replacement.emplace(target, 0644, NewFile::Placement::Renamed, NewFile::Durability::Deferred);
  }
  if (!WriteAll(replacement->Fd(), bytes)) ThrowErrno("write", errno != 0 ? errno : ENOSPC);
  replacement->Commit();
  return !regularBefore;
}

void SyncFileSystem(const std::filesystem::path& folder) {
  if (SyncSlot()) return SyncSlot()(folder);
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) ThrowErrno("open", errno);
  if (::syncfs(fd.Get()) != 0) ThrowErrno("syncfs", errno);
}

FileSystemSync SetFileSystemSync(FileSystemSync sync) { return std::exchange(SyncSlot(), std::move(sync)); }

void AppendToRegularFile(const std::filesystem::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd) ThrowErrno("Cannot create " + path.string(), errno);
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) ThrowErrno("Cannot write " + path.string(), errno);
  if (!S_ISREG(status.st_mode)) ThrowErrno("Cannot write " + path.string(), EINVAL);
  if (!WriteAll(fd.Get(), text)) ThrowErrno("Cannot write " + path.string(), errno != 0 ? errno : ENOSPC);
  if (const int error = fd.Close()) ThrowErrno("Cannot write " + path.string(), error);
}

std::string ReadRegularFile(const FolderItemPtr& file) {
  UniqueFd fd(::open(file->Path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) ThrowErrno("open", errno);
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
