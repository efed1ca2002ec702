/*
 * Tests how FolderItem makes children, with and without following links, and how it counts,
 * indexes and creates folders. Also checks where SpecialFolder places the preferences, trash,
 * temporary and user-data folders from the XDG variables, TMPDIR and HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <unistd.h>

#include "platform/files/FolderItem.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

TEST(FolderItem, ChildRefusesNamesThatLeaveTheFolder) {
  auto folder = FolderItem::FromPath("/tmp");
  // Names that are empty, "." or "..", that contain a slash, or that carry an embedded NUL (a
  // 3-byte string built with an explicit length) yield nullptr from both Child and TrueChild.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "/etc", std::string("a\0b", 3)}) {
    EXPECT_EQ(folder->Child(name), nullptr) << name;
    EXPECT_EQ(folder->TrueChild(name), nullptr) << name;
  }
  ASSERT_NE(folder->Child("x"), nullptr);
  EXPECT_EQ(folder->Child("x")->NativePath(), "/tmp/x");
}

TEST(FolderItem, ChildFollowsLinksTrueChildDoesNot) {
  namespace fs = std::filesystem;
  const testsupport::ScratchDir scratch("fi");
  const fs::path dir = scratch.Path();
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto item = FolderItem::FromPath(dir);
  // Child follows the link, so the item is named "real"; TrueChild keeps the link's own name.
  EXPECT_EQ(item->Child("link")->Name(), "real");
  EXPECT_EQ(item->TrueChild("link")->Name(), "link");
  EXPECT_EQ(item->Count(), 2);
  EXPECT_EQ(item->TrueItem(1)->Name(), "link");
  // An index past Count (2 here) gives nullptr.
  EXPECT_EQ(item->TrueItem(3), nullptr);
  auto made = item->Child("made");
  made->CreateAsFolder();
  EXPECT_EQ(made->LastErrorCode, 0);
  EXPECT_TRUE(made->Directory());
  // Creating a folder that already exists sets a nonzero LastErrorCode.
  made->CreateAsFolder();
  EXPECT_NE(made->LastErrorCode, 0);
}

TEST(SpecialFolder, FollowsXdgVariables) {
  testsupport::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", "/x/config");
  env.Set("XDG_DATA_HOME", "/x/data");
  env.Set("TMPDIR", "/x/tmp");
  EXPECT_EQ(SpecialFolder::Preferences()->NativePath(), "/x/config");
  EXPECT_EQ(SpecialFolder::Trash()->NativePath(), "/x/data/Trash/files");
  EXPECT_EQ(SpecialFolder::Temporary()->NativePath(), "/x/tmp");
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, whereas a relative TMPDIR is
  // resolved against the working folder.
  env.Set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  env.Set("HOME", "/h");
  EXPECT_EQ(SpecialFolder::Preferences()->NativePath(), "/h/.config");
  env.Set("TMPDIR", "rel-tmp");
  EXPECT_EQ(SpecialFolder::Temporary()->NativePath(), (std::filesystem::current_path() / "rel-tmp").string());
  env.Unset("XDG_CONFIG_HOME");
  env.Unset("XDG_DATA_HOME");
  env.Unset("TMPDIR");
  env.Set("HOME", "/h");
  EXPECT_EQ(SpecialFolder::Preferences()->NativePath(), "/h/.config");
  EXPECT_EQ(SpecialFolder::UserData()->NativePath(), "/h/.local/share");
  EXPECT_EQ(GetFolderItem("")->Name(), "files");  // the test binary's own folder
}
