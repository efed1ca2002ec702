// The look-up of system functions and the move to the Trash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/SystemFunction.h"
#include "platform/V4Fixture.h"

namespace {

namespace fs = std::filesystem;

// Lookup matches on both library and function name, so the same function under another library is
// not found.
TEST(SystemFunction, LookupFindsRegisteredEntriesOnly) {
  EXPECT_NE(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"), nullptr);
  try {
    SystemFunction::Lookup("Carbon", "NoSuchFunction");
    FAIL() << "found a missing function";
  } catch (const FunctionNotFoundException& e) {
    EXPECT_EQ(e.Message, "The function NoSuchFunction is not in the library Carbon");
  }
  EXPECT_THROW(SystemFunction::Lookup("Cocoa", "FSMoveObjectToTrashSync"), FunctionNotFoundException);

  // Register returns the entry it replaces. Registering nullptr makes the name unfindable. Putting
  // saved back returns the nullptr it displaced and makes the name findable again.
  auto saved = SystemFunction::Register("Carbon", "FSMoveObjectToTrashSync", nullptr);
  EXPECT_THROW(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"), FunctionNotFoundException);
  EXPECT_EQ(SystemFunction::Register("Carbon", "FSMoveObjectToTrashSync", saved), nullptr);
  EXPECT_EQ(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"), saved);
}

TEST(SystemFunction, NativeReferenceIsTheNulTerminatedPath) {
  EXPECT_THROW(NativeFileReference(nullptr), NilObjectException);
  // The reference is the path's bytes plus one trailing NUL, with spaces left as they are.
  MemoryBlock ref = NativeFileReference(FolderItem::FromPath("/a b/c"));
  EXPECT_EQ(ref.StringValue().Bytes(), std::string("/a b/c\0", 7));
}

// The move runs in a child process so the scratch HOME is the first one GLib sees.
TEST(SystemFunction, MoveToTrashRenamesIntoTheHomeTrash) {
  v4fixture::ScratchDir home("trashfn");
  fs::create_directories(home / "data");
  v4fixture::WriteAll(home / "note.txt", "keep me");
  // After fork, only the child changes HOME and XDG_DATA_HOME, so the parent's environment is left
  // alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    auto move = reinterpret_cast<FSMoveObjectToTrashSyncProc>(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"));
    MemoryBlock target(80);
    const int32_t moved = move(NativeFileReference(FolderItem::FromPath(home / "note.txt")).Data(), target.Data(), 12);
    const int32_t missing = move(NativeFileReference(FolderItem::FromPath(home / "gone.txt")).Data(), target.Data(), 12);
    // _Exit skips atexit handlers and static destructors, so the child runs none of the test
    // framework's cleanup. It exits 0 only if the real file moved and the missing one failed.
    std::_Exit(moved == 0 && missing != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The file must have moved, not been copied, into Trash/files under XDG_DATA_HOME. A .trashinfo
  // file beside it records the original path.
  EXPECT_FALSE(fs::exists(home / "note.txt"));
  EXPECT_EQ(v4fixture::ReadAll(home / "data/Trash/files/note.txt"), "keep me");
  const std::string info = v4fixture::ReadAll(home / "data/Trash/info/note.txt.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(info.find("Path=" + (home / "note.txt").string()), std::string::npos);
}

}  // namespace
