// Application Support folder of the user domain on the XDG data folder.
#include "platform/files/MBSFolders.h"

#include <filesystem>
#include <system_error>

FolderItemPtr CreateApplicationSupportFolderMBS(int32_t domain) {
  if (domain != kUserDomain) return nullptr;
  FolderItemPtr folder = SpecialFolder::UserData();
  std::error_code ec;
  std::filesystem::create_directories(folder->Path(), ec);
  if (!std::filesystem::is_directory(folder->Path(), ec)) return nullptr;
  return folder;
}
