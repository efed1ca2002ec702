// Paths resolved as the kernel walks them, past the parts still to be made.
#include "platform/files/ResolvedPath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Each row gives a path and its expected split. existing is the deepest real folder the kernel's
// walk reaches, and missing is what is left to create. nullopt means the walk cannot go on, such
// as past a regular file or through links that loop. The scratch folder is canonicalised so that
// expected paths hold no links.
TEST(ResolveAsMade, FollowsTheKernelsWalk) {
  const testsupport::ScratchDir folder("resolved");
  const fs::path scratch = fs::canonical(folder.Path());
  fs::create_directories(scratch / "mine" / "deep");
  fs::create_directories(scratch / "theirs");
  std::ofstream(scratch / "file") << "x";
  fs::create_directory_symlink(scratch / "mine" / "deep", scratch / "link");
  // A relative link resolves from the folder that holds it, giving scratch/mine/deep.
  fs::create_directory_symlink("mine/deep", scratch / "relative-link");
  // The target's missing tail joins the rest, so dangling/x gives existing "mine" with missing
  // "future/x".
  fs::create_symlink(scratch / "mine" / "future", scratch / "dangling");
  fs::create_symlink(scratch / "loop-b", scratch / "loop-a");
  fs::create_symlink(scratch / "loop-a", scratch / "loop-b");
  struct Row {
    const char* name;
    fs::path path;
    std::optional<ResolvedPath> expected;
  };
  // Worked example: mine/new/x/.. drops the missing "x", leaving missing "new". In mine/new/../..,
  // the first ".." cancels "new" and the second leaves "mine".
  const Row rows[] = {
      {"an existing folder", scratch / "mine", ResolvedPath{scratch / "mine", {}}},
      {"missing parts below one", scratch / "mine" / "a" / "b", ResolvedPath{scratch / "mine", "a/b"}},
      // Once "new" is made, its ".." is "mine" again, and the next one leaves it.
      {"\"..\" after a missing part", scratch / "mine" / "new" / ".." / ".." / "theirs",
       ResolvedPath{scratch / "theirs", {}}},
      {"\"..\" undoing only the missing part", scratch / "mine" / "new" / "x" / "..", ResolvedPath{scratch / "mine", "new"}},
      {"a link followed", scratch / "link" / "x", ResolvedPath{scratch / "mine" / "deep", "x"}},
      {"a relative link followed", scratch / "relative-link", ResolvedPath{scratch / "mine" / "deep", {}}},
      // The kernel's ".." after a link is the parent of what it names, not of its spelling.
      {"\"..\" after a link", scratch / "link" / "..", ResolvedPath{scratch / "mine", {}}},
      {"a dangling link, to where its target is made", scratch / "dangling" / "x",
       ResolvedPath{scratch / "mine", "future/x"}},
      {"a file at the end", scratch / "file", ResolvedPath{scratch / "file", {}}},
      {"a path past a file", scratch / "file" / "below", std::nullopt},
      {"links that loop", scratch / "loop-a" / "x", std::nullopt},
      {"the root", "/", ResolvedPath{"/", {}}},
  };
  for (const Row& row : rows) {
    const std::optional<ResolvedPath> found = ResolveAsMade(row.path);
    // ASSERT stops the test on a mismatch, so found is dereferenced below only when both sides
    // hold a value.
    ASSERT_EQ(found.has_value(), row.expected.has_value()) << row.name;
    if (!found) continue;
    EXPECT_EQ(found->existing, row.expected->existing) << row.name;
    EXPECT_EQ(found->missing, row.expected->missing) << row.name;
  }
}

TEST(ResolveAsMade, RelativePathFromTheWorkingFolder) {
  // The pid in the name makes a name that does not already exist in the working folder.
  const std::string name = "kepla-missing-" + std::to_string(::getpid());
  const std::optional<ResolvedPath> found = ResolveAsMade(fs::path(name) / "deeper");
  ASSERT_TRUE(found.has_value());
  // A relative path resolves from the canonical working folder, and the whole relative path
  // remains missing.
  EXPECT_EQ(found->existing, fs::canonical(fs::current_path()));
  EXPECT_EQ(found->missing, fs::path(name) / "deeper");
}

}  // namespace
