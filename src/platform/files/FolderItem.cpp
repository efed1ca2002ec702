// File-system items. Errors become LastErrorCode values, never exceptions.
#include "platform/files/FolderItem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A child name must be one path component: empty, ".", "..", or any "/" or NUL is refused, so
// Child and TrueChild never reach outside this folder.
bool ValidChildName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A base-directory variable names an absolute path; a relative one is ignored.
std::string EnvOr(const char* name, const std::string& fallback) {
  // For example, XDG_CONFIG_HOME set to "cfg" is relative and gives the fallback, while "/cfg" is
  // used as it stands.
  const char* value = std::getenv(name);
  return (value && *value == '/') ? std::string(value) : fallback;
}

// The entries read before an error, if any; ec tells whether the listing was complete.
std::vector<fs::path> SortedEntries(const fs::path& folder, std::error_code& ec) {
  std::vector<fs::path> entries;
  // The loop stops at the first error and keeps the entries read up to then.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives Count and TrueItem the same 1-based numbering as
  // long as the folder is unchanged.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The error is dropped, so a folder that cannot be listed gives an empty list and counts 0.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::error_code ec;
  return SortedEntries(folder, ec);
}

}  // namespace

FolderItemPtr FolderItem::Child(const std::string& name) const {
  if (!ValidChildName(name)) return nullptr;
  fs::path child = path_ / name;
  std::error_code ec;
  // Only a link at the last part is resolved; for a dangling link canonical fails and the
  // unresolved child path is returned.
  if (fs::is_symlink(fs::symlink_status(child, ec))) {
    fs::path resolved = fs::canonical(child, ec);
    if (!ec) return std::make_shared<FolderItem>(resolved);
  }
  return std::make_shared<FolderItem>(child);
}

FolderItemPtr FolderItem::TrueChild(const std::string& name) const {
  if (!ValidChildName(name)) return nullptr;
  return std::make_shared<FolderItem>(path_ / name);
}

int32_t FolderItem::Count() const { return static_cast<int32_t>(SortedEntries(path_).size()); }

FolderItemPtr FolderItem::TrueItem(int32_t index) const {
  const auto entries = SortedEntries(path_);
  // With 3 entries, index 1 to 3 maps to entries[0] to entries[2]; 0 or 4 gives none.
  if (index < 1 || index > static_cast<int32_t>(entries.size())) return nullptr;
  return std::make_shared<FolderItem>(entries[static_cast<size_t>(index - 1)]);
}

bool FolderItem::Listable() const {
  std::error_code ec;
  SortedEntries(path_, ec);
  return !ec;
}

bool FolderItem::Exists() const {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link still exists.
  return fs::exists(fs::symlink_status(path_, ec));
}

bool FolderItem::Owned() const {
  struct stat info {};
  return ::lstat(path_.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

bool FolderItem::Directory() const {
  std::error_code ec;
  return fs::is_directory(path_, ec);
}

bool FolderItem::IsWriteable() const { return ::access(path_.c_str(), W_OK) == 0; }

FolderItemPtr FolderItem::Parent() const {
  fs::path parent = path_.parent_path();
  // The parent of "/" is "/" itself, and a single relative name such as "a" has an empty parent;
  // both give none.
  if (parent.empty() || parent == path_) return nullptr;
  return std::make_shared<FolderItem>(parent);
}

void FolderItem::Delete() {
  std::error_code ec;
  fs::remove(path_, ec);
  LastErrorCode = ec.value();
}

void FolderItem::CreateAsFolder() {
  std::error_code ec;
  // create_directory returns false without an error when a folder is already there; EEXIST makes
  // that a failure in LastErrorCode.
  if (!fs::create_directory(path_, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  LastErrorCode = ec.value();
}

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/";
}

namespace SpecialFolder {

FolderItemPtr Preferences() {
  return FolderItem::FromPath(EnvOr("XDG_CONFIG_HOME", (HomeFolder() / ".config").string()));
}

FolderItemPtr Temporary() {
  // Unlike EnvOr, a relative TMPDIR is kept and made absolute against the working folder.
  const char* value = std::getenv("TMPDIR");
  if (!value || !*value) return FolderItem::FromPath("/tmp");
  std::error_code ec;
  const fs::path absolute = fs::absolute(value, ec);
  return FolderItem::FromPath(ec ? fs::path("/tmp") : absolute);
}

FolderItemPtr UserData() {
  return FolderItem::FromPath(EnvOr("XDG_DATA_HOME", (HomeFolder() / ".local/share").string()));
}

FolderItemPtr Trash() { return FolderItem::FromPath(UserData()->Path() / "Trash" / "files"); }

}  // namespace SpecialFolder

FolderItemPtr GetFolderItem(const std::string& path) {
  if (!path.empty()) return FolderItem::FromPath(path);
  std::error_code ec;
  // /proc/self/exe is the kernel's link to the running executable; when it cannot be read there is
  // no item.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return nullptr;
  return FolderItem::FromPath(exe.parent_path());
}
