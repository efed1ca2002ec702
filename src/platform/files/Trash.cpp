// The move to the freedesktop.org Trash: the home Trash or the item's volume's
// own, a .trashinfo record per item, and a free NAME.2.EXT when a name is taken.
#include "platform/files/Trash.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/FileDescriptor.h"
#include "platform/files/FolderItem.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ResolvedPath.h"

namespace {

namespace fs = std::filesystem;

// Carbon status codes for the failures callers may tell apart.
constexpr int32_t kNoErr = 0;
constexpr int32_t kIOErr = -36;
constexpr int32_t kFnfErr = -43;
constexpr int32_t kPermErr = -54;
constexpr int32_t kParamErr = -50;

// Gives up looking for a free name after this many tries.
constexpr int kMaxNameTries = 100000;

int32_t StatusOf(int error) {
  switch (error) {
    case 0: return kNoErr;
    case ENOENT: return kFnfErr;
    case EACCES:
    case EPERM:
    case EROFS: return kPermErr;
    default: return kIOErr;
  }
}

// A Trash folder with its files/ and info/ open.
struct TrashFolder {
  UniqueFd files;
  UniqueFd info;
  // The folder the .trashinfo Path= is relative to; the root for the home trash.
  fs::path base;
};

// Makes folder (mode 0700 when new) and opens it, never through a link.
int OpenOwnFolder(int parent, const char* name) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool OpenTrash(int root, TrashFolder& trash) {
  trash.files.Reset(OpenOwnFolder(root, "files"));
  if (!trash.files) return false;
  trash.info.Reset(OpenOwnFolder(root, "info"));
  return static_cast<bool>(trash.info);
}

// The home trash, $XDG_DATA_HOME/Trash (an absolute value only), made when missing.
fs::path HomeTrashFolder() { return SpecialFolder::Trash()->Path().parent_path(); }

bool OpenHomeTrash(TrashFolder& trash, dev_t& device) {
  const fs::path folder = HomeTrashFolder();
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!root || ::fstat(root.Get(), &status) != 0) return false;
  device = status.st_dev;
  trash.base = "/";
  return OpenTrash(root.Get(), trash);
}

// The device the home trash is on, or would be made on: that of its nearest
// existing folder as the kernel resolves the path (links followed, ".." after a
// part still to be made included). Asks without making anything, so that a
// move to another volume leaves no home trash behind. 0, or the errno value.
int HomeTrashDevice(dev_t& device) {
  errno = 0;
  const std::optional<ResolvedPath> resolved = ResolveAsMade(HomeTrashFolder());
  if (!resolved) return errno != 0 ? errno : ENOTDIR;
  struct stat status {};
  if (::stat(resolved->existing.c_str(), &status) != 0) return errno;
  device = status.st_dev;
  return 0;
}

// The type of the file system that holds the item itself (not what a link there points to).
bool FileSystemType(const fs::path& item, uint32_t& type) {
  UniqueFd fd(::open(item.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct statfs status {};
  if (!fd || ::fstatfs(fd.Get(), &status) != 0) return false;
  type = static_cast<uint32_t>(status.f_type);
  return true;
}

// The mount that holds a path: its device and, where the kernel tells it, its
// mount id, so that a bind mount on its own device still counts as a mount.
struct Mount {
  dev_t device = 0;
  uint64_t id = 0;
  bool hasId = false;

  bool operator==(const Mount& other) const {
    return device == other.device && (!hasId || !other.hasId || id == other.id);
  }
};

bool MountOf(int folder, const char* path, int flags, Mount& mount) {
  struct statx status {};
  if (::statx(folder, path, flags, STATX_MNT_ID, &status) != 0) return false;
  mount.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  mount.hasId = (status.stx_mask & STATX_MNT_ID) != 0;
  mount.id = status.stx_mnt_id;
  return true;
}

bool MountOf(const fs::path& path, int flags, Mount& mount) { return MountOf(AT_FDCWD, path.c_str(), flags, mount); }

// The item where the kernel finds it: its folder's real path (links resolved)
// and its own name, for a link is trashed as itself.
bool RealPath(const fs::path& item, fs::path& real) {
  std::error_code ec;
  const fs::path folder = fs::canonical(item.parent_path(), ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  real = folder / item.filename();
  return true;
}

// The top folder of the mount that holds the item: the last of the item and its
// parents that is still on that mount. None when a parent cannot be looked at.
std::optional<fs::path> TopFolder(const fs::path& real, const Mount& mount) {
  fs::path top = real;
  while (top.has_relative_path()) {
    const fs::path parent = top.parent_path();
    Mount above;
    if (!MountOf(parent, 0, above)) return std::nullopt;
    if (!(above == mount)) break;
    top = parent;
  }
  return top;
}

// The volume's own trash, <top>/.Trash-UID, kept by this user alone. Nothing is
// made before the top folder is known and found on the item's mount: an item
// that is itself the top (a mount point) has no Trash on its volume to go to.
bool OpenVolumeTrash(const fs::path& real, const Mount& mount, TrashFolder& trash) {
  const std::optional<fs::path> top = TopFolder(real, mount);
  if (!top || *top == real) return false;
  UniqueFd topFd(::open(top->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Mount opened;
  if (!topFd || !MountOf(topFd.Get(), "", AT_EMPTY_PATH, opened) || !(opened == mount)) return false;
  const std::string name = ".Trash-" + std::to_string(::getuid());
  UniqueFd root(OpenOwnFolder(topFd.Get(), name.c_str()));
  struct stat status {};
  if (!root || ::fstat(root.Get(), &status) != 0) return false;
  if (status.st_uid != ::getuid() || status.st_dev != mount.device) return false;
  trash.base = *top;
  return OpenTrash(root.Get(), trash);
}

// False when root would move something of another user's: the item, or anything in
// it when it is a folder. Moved into root's Trash, it would leave that user's reach.
bool RootMayMove(const fs::path& item, const struct stat& status) {
  if (::geteuid() != 0) return true;
  if (status.st_uid != 0) return false;
  if (!S_ISDIR(status.st_mode)) return true;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(item, ec), end; it != end; it.increment(ec)) {
    struct stat inner {};
    if (ec || ::lstat(it->path().c_str(), &inner) != 0 || inner.st_uid != 0) return false;
  }
  return !ec;
}

// Every byte but the unreserved ones and "/" percent-encoded.
std::string Escaped(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c)) {
      out += static_cast<char>(c);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string InfoText(const fs::path& recorded) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + Escaped(recorded.string()) + "\nDeletionDate=" + date + "\n";
}

// "NAME.EXT", then "NAME.2.EXT", "NAME.3.EXT"...
std::string Candidate(const fs::path& name, int number) {
  if (number == 1) return name.string();
  return name.stem().string() + "." + std::to_string(number) + name.extension().string();
}

// Renames the item into the trash under a name free in both files/ and info/:
// the record is made first and exclusively, the rename never replaces, and a
// failed rename takes its record away again. The record is on disk, name
// included, before the rename, so a crash never leaves a trashed item
// without it (only, between the two, a record of an item still in place,
// whose name the next move skips); the rename is on disk before success
// is returned.
int MoveInto(const fs::path& item, const TrashFolder& trash) {
  const std::string info = InfoText(trash.base == "/" ? item : item.lexically_relative(trash.base));
  for (int number = 1; number <= kMaxNameTries; ++number) {
    const std::string name = Candidate(item.filename(), number);
    struct stat existing {};
    if (::fstatat(trash.files.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) continue;
    const std::string record = name + ".trashinfo";
    UniqueFd out(::openat(trash.info.Get(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
      if (errno == EEXIST) continue;
      return errno;
    }
    const bool written = WriteAll(out.Get(), info) && ::fsync(out.Get()) == 0;
    const int closed = out.Close();
    int error = written && closed == 0 ? 0 : EIO;
    if (error == 0) SyncFolder(trash.info.Get());
    if (error == 0 && ::renameat2(AT_FDCWD, item.c_str(), trash.files.Get(), name.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
    }
    if (error == 0) {
      SyncFolder(trash.files.Get());
      SyncFolder(item.parent_path());
      return 0;
    }
    ::unlinkat(trash.info.Get(), record.c_str(), 0);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace

int32_t MoveObjectToTrash(const void* source, void* /*target*/, uint32_t /*options*/) {
  if (!source) return kParamErr;
  const char* path = static_cast<const char*>(source);
  if (*path == '\0') return kParamErr;
  std::error_code ec;
  const fs::path item = fs::absolute(path, ec);
  if (ec || !item.has_relative_path() || item.filename().empty()) return kParamErr;
  // The item itself, never what a link at its name points to.
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0) return StatusOf(errno);
  if (!RootMayMove(item, status)) return kPermErr;
  dev_t homeDevice = 0;
  if (const int error = HomeTrashDevice(homeDevice)) return StatusOf(error);
  if (homeDevice == status.st_dev) {
    TrashFolder home;
    dev_t madeOn = 0;
    if (!OpenHomeTrash(home, madeOn)) return StatusOf(errno);
    if (madeOn != status.st_dev) return kIOErr;
    return StatusOf(MoveInto(item, home));
  }
  // Another device: its own trash or nothing; a rename cannot cross devices
  // and the item is never copied. A volume that a reboot empties gets no trash.
  uint32_t type = 0;
  if (!FileSystemType(item, type) || !VolumeKeepsTrash(type)) return kIOErr;
  // The volume and its top folder as the kernel resolves the path, not as a
  // link on the way (a Preferences folder that is one, say) spells it.
  fs::path real;
  Mount mount;
  if (!RealPath(item, real)) return StatusOf(errno);
  if (!MountOf(real, AT_SYMLINK_NOFOLLOW, mount)) return StatusOf(errno);
  TrashFolder volume;
  if (!OpenVolumeTrash(real, mount, volume)) return kIOErr;
  return StatusOf(MoveInto(real, volume));
}

bool VolumeKeepsTrash(uint32_t type) {
  // Not in <linux/magic.h>.
  constexpr uint32_t kMqueueMagic = 0x19800202;
  constexpr uint32_t kConfigfsMagic = 0x62656570;
  constexpr uint32_t kFusectlMagic = 0x65735543;
  switch (type) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case kMqueueMagic:
    case kConfigfsMagic:
    case kFusectlMagic:
      return false;
    default:
      return true;
  }
}

