// The temporary folder during and after runs of the real migrator: what killed runs left
// there goes with the next run, and nothing else does; the live content is held there once.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

#include "support/FaultSupport.h"
#include "support/Mounts.h"
#include "support/Query.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first private work folder in the temporary folder that holds the conversion's output; empty when none.
fs::path WorkFolderWithData(const ScratchHome& home) {
  std::error_code ec;
  for (fs::directory_iterator it(home.Temp(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("kepla-v4-", 0) != 0) continue;
    std::error_code size;
    if (fs::file_size(it->path() / "live", size) > 0 && !size) return it->path();
  }
  return {};
}

// A work folder as a run leaves it: its lock file and a file of data.
fs::path MakeWorkFolder(const ScratchHome& home, const std::string& name) {
  const fs::path folder = home.Temp() / name;
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  std::ofstream(folder / "lock").flush();
  std::ofstream(folder / "live") << "the user's clippings";
  return folder;
}

struct Leftover {
  const char* name;
  bool needsRoot;
  // Leaves the folder in the home's temporary folder; what it returns is kept until the run has ended.
  std::function<fs::path(const ScratchHome&, std::shared_ptr<void>&)> leave;
  bool removed;
};

void PrintTo(const Leftover& row, std::ostream* os) { *os << row.name; }

const Leftover kLeftovers[] = {
    {"KilledWhileConverting", false,
     [](const ScratchHome& home, std::shared_ptr<void>&) {
       Child victim(home, MigratorLaunch());
       fs::path folder;
       while (folder.empty() && !victim.Ended() && victim.SecondsSinceStart() < 60) folder = WorkFolderWithData(home);
       EXPECT_TRUE(victim.Kill()) << "the run ended before it was killed";
       return folder;
     },
     true},
    {"LockHeldByARunStillGoing", false,
     [](const ScratchHome& home, std::shared_ptr<void>& held) {
       const fs::path folder = MakeWorkFolder(home, "kepla-v4-Live01");
       const int fd = ::open((folder / "lock").c_str(), O_RDONLY | O_CLOEXEC);
       EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
       held = std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
       return folder;
     },
     false},
    {"AnotherUsers", true,
     [](const ScratchHome& home, std::shared_ptr<void>&) {
       const passwd* nobody = ::getpwnam("nobody");
       EXPECT_NE(nobody, nullptr);
       const fs::path folder = MakeWorkFolder(home, "kepla-v4-Other1");
       for (const fs::path& path : {folder, folder / "lock", folder / "live"}) {
         EXPECT_EQ(::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
       }
       return folder;
     },
     false},
};

class TemporaryFolderLeftovers : public ::testing::TestWithParam<Leftover> {};

// The next run removes a folder whose run was killed, and leaves one whose run still holds its
// lock or that another user owns; the run itself ends with nothing of the user's data there.
TEST_P(TemporaryFolderLeftovers, TheNextRunRemovesOnlyWhatKilledRunsOfItsUserLeft) {
  const Leftover& row = GetParam();
  if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  ScratchHome home(std::string("leftover-") + row.name);
  // Large enough that the conversion is caught while it writes.
  MakeSample({"--folder", home.Config().string(), "--sets", "6", "--clippings", "500", "--large-share", "0.3"});
  std::shared_ptr<void> held;
  const fs::path folder = row.leave(home, held);
  ASSERT_FALSE(folder.empty()) << "no work folder with data to leave";
  ASSERT_TRUE(fs::exists(folder / "live"));

  const Result next = RunToEnd(home, MigratorLaunch());
  ASSERT_TRUE(EndedCleanly(next));
  EXPECT_TRUE(Has(next.out, kSuccess)) << next.out;
  held.reset();
  const std::vector<std::string> left = Names(home.Temp());
  if (row.removed) {
    EXPECT_TRUE(left.empty()) << left.front();
  } else {
    EXPECT_EQ(left, std::vector<std::string>{folder.filename().string()});
    EXPECT_EQ(ReadFile(folder / "live"), "the user's clippings");
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, TemporaryFolderLeftovers, ::testing::ValuesIn(kLeftovers),
                         [](const auto& row) { return std::string(row.param.name); });

// A temporary folder with room for the old file's live content once, not twice: the import
// succeeds and leaves the folder empty.
TEST(TemporaryFolder, HoldsTheLiveContentOnce) {
  ScratchHome home("tmpfs-temp");
  const std::string refused = MountTmpfs(home, home.Temp(), "64m");
  if (!refused.empty()) GTEST_SKIP() << "cannot mount a tmpfs in the sandbox: " << refused;
  MakeSample({"--folder", home.Config().string(), "--sets", "2", "--clippings", "4", "--flavors", "3",
              "--large-share", "0", "--file-share", "0"});
  // 40 MB of live content, in four flavors of 10 MB that do not compress.
  testsupport::Execute(home.OldFolder() / "Clippings Database",
                       "UPDATE clippingFlavorTable SET \"data\" = randomblob(10000000) WHERE RecID IN "
                       "(SELECT RecID FROM clippingFlavorTable ORDER BY RecID LIMIT 4)");

  const Result run = RunToEnd(home, MigratorLaunch());
  ASSERT_TRUE(EndedCleanly(run));
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out << run.err;
  const Result listed = testsupport::InSandbox(home, {"-c", "ls -A \"$0\"", home.Temp().string()});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "");
}

}  // namespace
