// What the store keeps of its side files between writing them and the
// commit: the folders to sync and the files to delete should it never come.
#include "store/SideFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/files/RegularFile.h"
#include "platform/log/Log.h"
#include "platform/runtime/RuntimeException.h"
#include "store/ClippingDBManagerTPX.h"

namespace ClippingDBManagerTPX {

namespace {

std::vector<FolderItemPtr>& UncommittedSideFiles() {
  static std::vector<FolderItemPtr> files;
  return files;
}

// The folders of the side files written since the last outermost commit.
std::vector<std::filesystem::path>& FoldersToSync() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

}  // namespace

void NoteUncommittedSideFile(const FolderItemPtr& file) {
  if (file && TransactionLevel > 0) UncommittedSideFiles().push_back(file);
}

void NoteWrittenSideFile(const FolderItemPtr& file) {
  if (!file) return;
  const std::filesystem::path folder = file->Path().parent_path();
  std::vector<std::filesystem::path>& folders = FoldersToSync();
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

void DiscardUncommittedSideFiles() {
  for (const FolderItemPtr& file : UncommittedSideFiles()) {
    file->Delete();
    if (file->Exists()) System::DebugLog("Can't delete file at " + file->NativePath());
  }
  UncommittedSideFiles().clear();
}

namespace sidefiles {

void SyncBeforeCommit() {
  std::vector<std::filesystem::path>& folders = FoldersToSync();
  while (!folders.empty()) {
    try {
      SyncFileSystem(folders.back());
    } catch (const IOException& e) {
      // A folder that is gone took its files with it.
      if (e.ErrorNumber != ENOENT) throw;
    }
    folders.pop_back();
  }
}

void Committed() { UncommittedSideFiles().clear(); }

}  // namespace sidefiles

}  // namespace ClippingDBManagerTPX
