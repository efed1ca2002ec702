// The lock file of a run: one holder at a time, made in place, gone with its holder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/files/RunLock.h"
#include "support/ScratchDir.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using v4fixture::ReadAll;
using v4fixture::WriteAll;

// Name of the lock file used by every test here.
const char kName[] = "run.lock";

// Missing folders are made with owner-only permissions and the file with mode 0600. A second lock
// in the same process sees kHeldElsewhere. Leaving the scope removes the file, and an empty file
// left behind is taken over.
TEST(RunLock, OneHolderAtATimeAndTheFileGoesWithIt) {
  ScratchDir scratch("runlock");
  const fs::path folder = scratch / "config" / "deeper";  // made when missing, private
  {
    RunLock first(folder, kName);
    // Error() is streamed so a failure shows why the lock was not held.
    ASSERT_EQ(first.Status(), RunLock::State::kHeld) << first.Error();
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    struct stat file {};
    ASSERT_EQ(::lstat((folder / kName).c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    RunLock second(folder, kName);
    EXPECT_EQ(second.Status(), RunLock::State::kHeldElsewhere);
  }
  EXPECT_FALSE(fs::exists(folder / kName));
  // A file left by a holder that was killed is taken over.
  WriteAll(folder / kName, "");
  {
    RunLock again(folder, kName);
    EXPECT_EQ(again.Status(), RunLock::State::kHeld) << again.Error();
  }
  EXPECT_FALSE(fs::exists(folder / kName));
}

// One thing put at the lock's name before locking. needsRoot marks rows that must hand a file to
// another user.
struct Planted {
  const char* name;
  bool needsRoot;
  std::function<void(const fs::path& at, const fs::path& target)> plant;
};

void PrintTo(const Planted& row, std::ostream* os) { *os << row.name; }

const Planted kPlanted[] = {
    {"Link", false, [](const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }},
    {"Fifo", false, [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"Folder", false, [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    {"AnotherUsersFile", true,
     [](const fs::path& at, const fs::path&) {
       WriteAll(at, "");
       // Changing the owner needs root. An ASSERT inside the lambda only leaves the lambda, hence
       // ASSERT_NO_FATAL_FAILURE where it is called.
       ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
     }},
};

class RunLockPlanted : public ::testing::TestWithParam<Planted> {};

// What stands at the name and is no file of this user's is neither locked, followed,
// written nor removed.
TEST_P(RunLockPlanted, IsNotLockedAndStays) {
  const Planted& row = GetParam();
  if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  ScratchDir scratch("runlock-planted");
  const fs::path target = scratch / "target";
  WriteAll(target, "someone's");
  ASSERT_NO_FATAL_FAILURE(row.plant(scratch / kName, target));
  // symlink_status describes the link itself, not what it names.
  const fs::file_type before = fs::symlink_status(scratch / kName).type();
  {
    RunLock lock(scratch.Path(), kName);
    EXPECT_EQ(lock.Status(), RunLock::State::kUnavailable);
    EXPECT_NE(lock.Error(), 0);
  }
  EXPECT_EQ(fs::symlink_status(scratch / kName).type(), before);
  EXPECT_EQ(ReadAll(target), "someone's");
}

INSTANTIATE_TEST_SUITE_P(Names, RunLockPlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
