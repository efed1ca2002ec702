// Whether an item lies in a Trash: the rule over paths, and links resolved.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Files.h"
#include "platform/runtime/RuntimeException.h"
#include "support/Programs.h"

namespace {

namespace fs = std::filesystem;

// Whether a path lies in a Trash: components count, never bare text.
TEST(FilesInTrash, TrashFoldersAndWhatLiesBelowThem) {
  // Passed to LiesInTrash as the home Trash's files folder; the rows judge each path against it
  // and against Trash folders found on other volumes.
  const fs::path home = "/home/u/.local/share/Trash/files";
  struct Row {
    const char* path;
    bool inTrash;
  };
  // Only the files folder of a Trash and what lies below it count: a sibling such as filesX, the
  // info folder, or the Trash folder itself do not. Off the home, ".Trash-" must be followed by
  // digits, and ".Trash/" needs a digit folder before files.
  const Row rows[] = {
      {"/home/u/.local/share/Trash/files", true},
      {"/home/u/.local/share/Trash/files/Kepla Clippings.clipdb", true},
      {"/home/u/.local/share/Trash/files/Old/Kepla Clippings.clipdb", true},
      {"/home/u/.local/share/Trash/filesX/Kepla Clippings.clipdb", false},
      {"/home/u/.local/share/Trash/info/Kepla Clippings.clipdb", false},
      {"/home/u/.local/share/Trash", false},
      {"/home/u/Downloads/Kepla Clippings.clipdb", false},
      {"/media/stick/.Trash-1000/files/Kepla Clippings.clipdb", true},
      {"/media/stick/.Trash-1000/files", true},
      {"/media/stick/.Trash/1000/files/Old/Kepla Clippings.clipdb", true},
      {"/media/stick/.Trash-1000/info/Kepla Clippings.clipdb", false},
      {"/media/stick/.Trash-u/files/Kepla Clippings.clipdb", false},
      {"/media/stick/.Trash-/files/Kepla Clippings.clipdb", false},
      {"/media/stick/.Trash/files/Kepla Clippings.clipdb", false},
      {"/media/stick/files/Kepla Clippings.clipdb", false},
  };
  // The row's path goes into the failure message, so a failing row names itself.
  for (const Row& row : rows) EXPECT_EQ(Files::LiesInTrash(row.path, home), row.inTrash) << row.path;
}

// The folder is judged where it really lies: a link into the Trash leads there.
TEST(FilesTest, InTrashFollowsLinks) {
  testsupport::ScratchHome home("files");
  home.Enter();
  const fs::path work = home.Home() / "work";
  const fs::path trashed = home.Trash() / "files" / "Kepla Clippings.clipdb";
  fs::create_directories(trashed);
  fs::create_directories(work / "db");
  // The link in work points at the Trash's files folder, so a path through it lies in the Trash
  // only once the link is resolved.
  fs::create_directory_symlink(home.Trash() / "files", work / "to-trash");
  auto item = [](const fs::path& path) { return FolderItem::FromPath(path); };
  EXPECT_TRUE(Files::InTrash(item(trashed)));
  EXPECT_TRUE(Files::InTrash(item(work / "to-trash" / "Kepla Clippings.clipdb")));
  EXPECT_FALSE(Files::InTrash(item(work / "db")));
  // Matches the rule above: the Trash folder itself is not in the Trash, only its files folder and
  // what lies below.
  EXPECT_FALSE(Files::InTrash(item(home.Trash())));
  // A null item throws NilObjectException instead of answering false.
  EXPECT_THROW(Files::InTrash(nullptr), NilObjectException);
}

}  // namespace
