// File-system items and the special folders, over std::filesystem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class FolderItem;
using FolderItemPtr = std::shared_ptr<FolderItem>;

class FolderItem : public std::enable_shared_from_this<FolderItem> {
 public:
  explicit FolderItem(std::filesystem::path path) : path_(std::move(path)) {}
  static FolderItemPtr FromPath(const std::filesystem::path& path) {
    return std::make_shared<FolderItem>(path);
  }

  // The named entry, following a symbolic link (alias) at the end. A name
  // holding "/" or NUL, or "." / "..", names no child: none.
  FolderItemPtr Child(const std::string& name) const;
  // The named entry itself, links not followed; same name rules.
  FolderItemPtr TrueChild(const std::string& name) const;
  // Folder entries without alias resolution, 1-based; none outside 1..Count().
  // A folder that cannot be listed counts 0 entries.
  int32_t Count() const;
  FolderItemPtr TrueItem(int32_t index) const;
  // False when the folder's entries cannot be read in full (a folder that may be
  // entered but not read, a read error part way), which Count() does not tell
  // apart from an empty folder.
  bool Listable() const;

  bool Exists() const;
  // True when the entry itself (a link not followed) belongs to this process's effective user.
  bool Owned() const;
  bool Directory() const;
  bool IsWriteable() const;
  // None for the root.
  FolderItemPtr Parent() const;
  std::string Name() const { return path_.filename().string(); }
  std::string NativePath() const { return path_.string(); }
  const std::filesystem::path& Path() const { return path_; }

  // Removes a file or an empty folder; the outcome is in LastErrorCode (0 = done).
  void Delete();
  // Creates the folder (not its parents); the outcome is in LastErrorCode.
  void CreateAsFolder();
  int32_t LastErrorCode = 0;

 private:
  std::filesystem::path path_;
};

namespace SpecialFolder {
// $XDG_CONFIG_HOME, default ~/.config.
FolderItemPtr Preferences();
// $TMPDIR or /tmp.
FolderItemPtr Temporary();
// The home trash's files folder: $XDG_DATA_HOME/Trash/files.
FolderItemPtr Trash();
// $XDG_DATA_HOME, default ~/.local/share (not created here).
FolderItemPtr UserData();
}  // namespace SpecialFolder

// The item for a path; the empty path gives the folder that holds the running executable.
FolderItemPtr GetFolderItem(const std::string& path);
// The user's home folder ($HOME, else the password database).
std::filesystem::path HomeFolder();
