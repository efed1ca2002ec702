// Which of the old database's files go to the Trash, and whether its folder goes with them.
#include "app/Files.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/runtime/RuntimeException.h"

namespace Files {

namespace {

namespace fs = std::filesystem;

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// True when path is folder or lies below it.
bool AtOrBelow(const fs::path& path, const fs::path& folder) {
  auto inside = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++inside) {
    if (part->empty()) continue;  // a trailing "/" of the folder
    if (inside == path.end() || *inside != *part) return false;
  }
  return true;
}

// The path with links resolved as far as it exists; as written when that fails.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

}  // namespace

bool MoveOldDatabaseToTrash(const FolderItemPtr& folder, const std::string& databaseName) {
  if (!folder) throw NilObjectException();
  const std::set<std::string> own = {databaseName,           databaseName + ".blb",     databaseName + ".dat",
                                     databaseName + ".ind",  databaseName + "-journal", databaseName + "-wal",
                                     databaseName + "-shm"};
  // A folder whose listing fails (one that may be entered but not read) may hold
  // anything, someone else's files too: only the database's own files go then.
  bool onlyOwn = folder->Listable();
  const int32_t count = onlyOwn ? folder->Count() : 0;
  for (int32_t i = 1; i <= count && onlyOwn; ++i) {
    FolderItemPtr entry = folder->TrueItem(i);
    // A folder of the same name is not the database's: it stays, and so does the folder around it.
    if (entry && !(own.count(entry->Name()) && !entry->Directory())) onlyOwn = false;
  }
  if (onlyOwn) return MoveToTrashLeopard(folder);
  // By name, which needs no listing.
  std::vector<FolderItemPtr> files;
  for (const std::string& name : own) {
    FolderItemPtr file = folder->TrueChild(name);
    if (file && file->Exists() && !file->Directory()) files.push_back(file);
  }
  bool moved = !files.empty();
  for (const FolderItemPtr& file : files) moved = MoveToTrashLeopard(file) && moved;
  return moved;
}

bool LiesInTrash(const fs::path& path, const fs::path& homeTrashFiles) {
  if (AtOrBelow(path, homeTrashFiles)) return true;
  const std::vector<std::string> parts(path.begin(), path.end());
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] != "files") continue;
    const std::string& above = parts[i - 1];
    if (above.rfind(".Trash-", 0) == 0 && AllDigits(above.substr(7))) return true;
    if (i >= 2 && parts[i - 2] == ".Trash" && AllDigits(above)) return true;
  }
  return false;
}

bool InTrash(const FolderItemPtr& item) {
  if (!item) throw NilObjectException();
  return LiesInTrash(Resolved(item->Path()), Resolved(SpecialFolder::Trash()->Path()));
}

}  // namespace Files
