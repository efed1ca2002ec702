// Private work folders: one made, locked and private for its owner's life, and the removal of
// what killed runs left, which takes nothing else and follows no link.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/FileDescriptor.h"
#include "platform/v4kit/PrivateFolder.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using v4fixture::ReadAll;
using v4fixture::WriteAll;

// A user id no file of the test's user has.
constexpr uid_t kAnotherUser = 65534;
const char kLeftover[] = "kepla-v4-Test01";
const char kData[] = "the user's clippings";

// A scratch temporary folder, and beside it a folder that no removal may reach into.
class WorkFolders {
 public:
  explicit WorkFolders(const std::string& tag) : scratch_(tag) {
    fs::create_directory(Temp());
    fs::create_directory(Outside());
    WriteAll(Outside() / "kept", kData);
    env_.Set("TMPDIR", Temp().string());
  }
  fs::path Temp() const { return scratch_ / "tmp"; }
  fs::path Outside() const { return scratch_ / "outside"; }

 private:
  ScratchDir scratch_;
  testsupport::ScopedEnv env_;
};

// A folder as a killed run leaves it: private, its lock file (not held) and a file of data.
void MakeLeftover(const fs::path& folder) {
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  WriteAll(folder / "lock", "");
  WriteAll(folder / "live", kData);
}

void GiveAway(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kAnotherUser, kAnotherUser), 0) << path; }

TEST(PrivateFolder, IsPrivateLockedAndGoesWithAllItHolds) {
  WorkFolders folders("v4private");
  fs::path path;
  {
    Valentina::PrivateFolder folder;
    path = (folder / "live").parent_path();
    EXPECT_EQ(path.parent_path(), fs::canonical(folders.Temp()));
    EXPECT_EQ(path.filename().string().rfind("kepla-v4-", 0), 0u) << path;
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
    WriteAll(folder / "live", kData);
    fs::create_directory(folder / "inner");
    WriteAll(folder / "inner" / "more", kData);
    // Its lock is held: a removal of leftovers leaves it as it is.
    UniqueFd lock(::open((path / "lock").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(lock);
    EXPECT_NE(::flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
    Valentina::RemoveAbandonedFolders();
    EXPECT_EQ(ReadAll(folder / "inner" / "more"), kData);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

struct Leftover {
  const char* name;
  bool needsRoot;
  // Leaves an entry named kLeftover in temp; what it puts in held stays open until the removal ran.
  std::function<void(const WorkFolders&, std::vector<UniqueFd>& held)> leave;
  bool removed;
};

void PrintTo(const Leftover& row, std::ostream* os) { *os << row.name; }

const Leftover kLeftovers[] = {
    {"KilledRun", false, [](const WorkFolders& f, std::vector<UniqueFd>&) { MakeLeftover(f.Temp() / kLeftover); },
     true},
    {"KilledBeforeItsLock", false,
     [](const WorkFolders& f, std::vector<UniqueFd>&) { fs::create_directory(f.Temp() / kLeftover); }, true},
    {"DataWithoutALock", false,
     [](const WorkFolders& f, std::vector<UniqueFd>&) {
       MakeLeftover(f.Temp() / kLeftover);
       fs::remove(f.Temp() / kLeftover / "lock");
     },
     false},
    {"LockHeldByARunStillGoing", false,
     [](const WorkFolders& f, std::vector<UniqueFd>& held) {
       MakeLeftover(f.Temp() / kLeftover);
       UniqueFd lock(::open((f.Temp() / kLeftover / "lock").c_str(), O_RDONLY | O_CLOEXEC));
       ASSERT_EQ(::flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
       held.push_back(std::move(lock));
     },
     false},
    {"AFileOfThatName", false,
     [](const WorkFolders& f, std::vector<UniqueFd>&) { WriteAll(f.Temp() / kLeftover, kData); }, false},
    // The links inside go, what they point at stays.
    {"LinksInside", false,
     [](const WorkFolders& f, std::vector<UniqueFd>&) {
       MakeLeftover(f.Temp() / kLeftover);
       fs::create_directory_symlink(f.Outside(), f.Temp() / kLeftover / "folder-link");
       fs::create_symlink(f.Outside() / "kept", f.Temp() / kLeftover / "file-link");
     },
     true},
    // A link at the name leads to what looks like a leftover; neither goes.
    {"LinkAsTheFolder", false,
     [](const WorkFolders& f, std::vector<UniqueFd>&) {
       MakeLeftover(f.Outside());
       fs::create_directory_symlink(f.Outside(), f.Temp() / kLeftover);
     },
     false},
    {"AnotherUsersFolder", true,
     [](const WorkFolders& f, std::vector<UniqueFd>&) {
       MakeLeftover(f.Temp() / kLeftover);
       GiveAway(f.Temp() / kLeftover);
     },
     false},
    {"AnotherUsersLock", true,
     [](const WorkFolders& f, std::vector<UniqueFd>&) {
       MakeLeftover(f.Temp() / kLeftover);
       GiveAway(f.Temp() / kLeftover / "lock");
     },
     false},
};

class PrivateFolderLeftovers : public ::testing::TestWithParam<Leftover> {};

// Only what a killed run of this user left goes; nothing outside the temporary folder is
// touched, whatever links lead there.
TEST_P(PrivateFolderLeftovers, OnlyThoseOfKilledRunsOfThisUserGo) {
  const Leftover& row = GetParam();
  if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  WorkFolders folders(std::string("v4leftover-") + row.name);
  std::vector<UniqueFd> held;
  ASSERT_NO_FATAL_FAILURE(row.leave(folders, held));
  const fs::path leftover = folders.Temp() / kLeftover;
  const fs::file_type before = fs::symlink_status(leftover).type();

  Valentina::RemoveAbandonedFolders();
  held.clear();
  EXPECT_EQ(fs::symlink_status(leftover).type(), row.removed ? fs::file_type::not_found : before);
  if (!row.removed && before == fs::file_type::directory && fs::exists(leftover / "live")) {
    EXPECT_EQ(ReadAll(leftover / "live"), kData);
  }
  EXPECT_EQ(ReadAll(folders.Outside() / "kept"), kData);
}

INSTANTIATE_TEST_SUITE_P(Valentina, PrivateFolderLeftovers, ::testing::ValuesIn(kLeftovers),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
