// The files an import reads and writes outside the store: the old database is
// only read, and the temporary copy is the program's own, wherever TMPDIR is
// and whoever else can write there. Each run is the real program in its own
// PID namespace, as root or as an unprivileged user.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/FaultSupport.h"
#include "support/Query.h"

namespace {

namespace fs = std::filesystem;
using faults::Has;
using faults::kSuccess;
using faults::ScratchHome;

constexpr uid_t kOtherUser = 4242;  // someone else who shares the temporary folder
const char kCopy[] = "converted_kepla_vdb";

void WriteFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

fs::path OldFile(const ScratchHome& home) { return home.OldFolder() / "Clippings Database"; }

// Each entry's kind, bytes and modification time, and the folder's own time.
std::map<std::string, std::string> State(const fs::path& path) {
  std::map<std::string, std::string> state;
  auto describe = [](const fs::path& item) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) return std::string("missing");
    std::string text = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                       std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) text += " " + faults::Fingerprint(e2e::ReadFile(item));
    return text;
  };
  state["."] = describe(path);
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    for (const auto& entry : fs::directory_iterator(path)) state[entry.path().filename().string()] = describe(entry.path());
  }
  return state;
}

void Own(const fs::path& top, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(top.c_str(), uid, gid), 0) << top;
  if (!fs::is_directory(fs::symlink_status(top))) return;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
  }
}

// The temporary folder as /tmp is: everyone may create files, only their
// owners remove them, and it belongs to someone else.
void SharedTemporaryFolder(const ScratchHome& home) {
  Own(home.Temp(), kOtherUser, kOtherUser);
  ASSERT_EQ(::chmod(home.Temp().c_str(), 01777), 0);
}

// Who runs the migrator: the test's own user, or one who is not root (nobody when the test
// is root); planting another user's files beside it takes root.
enum class RunAs { Caller, Unprivileged, BesideAnotherUser };

struct Case {
  const char* name;
  RunAs user;
  // Prepares the scratch home; gives the paths that must stay as they are.
  std::function<std::vector<fs::path>(const ScratchHome&)> prepare;
  std::function<void(const ScratchHome&)> check = nullptr;
};

const Case kCases[] = {
    // The copy is made in the run's own folder: what stands at its old name in the shared
    // folder neither stops the import nor is written.
    {"PlantedFileOfAnotherUser", RunAs::BesideAnotherUser,
     [](const ScratchHome& home) {
       const fs::path planted = home.Temp() / kCopy;
       WriteFile(planted, "");
       ::chmod(planted.c_str(), 0666);
       SharedTemporaryFolder(home);
       return std::vector<fs::path>{planted};
     }},
    {"PlantedLinkOfAnotherUser", RunAs::BesideAnotherUser,
     [](const ScratchHome& home) {
       const fs::path victim = home.Root() / "victim";
       WriteFile(victim, "someone else's file");
       ::chmod(victim.c_str(), 0666);
       Own(victim, kOtherUser, kOtherUser);
       fs::create_symlink(victim, home.Temp() / kCopy);
       SharedTemporaryFolder(home);
       return std::vector<fs::path>{home.Temp() / kCopy, victim};
     }},
    {"WalDatabaseInReadOnlyFolder", RunAs::Unprivileged,
     [](const ScratchHome& home) {
       testsupport::Execute(OldFile(home), "PRAGMA journal_mode=WAL");
       ::chmod(home.OldFolder().c_str(), 0555);
       return std::vector<fs::path>{home.OldFolder()};
     }},
    {"WalDatabase", RunAs::Caller,
     [](const ScratchHome& home) {
       testsupport::Execute(OldFile(home), "PRAGMA journal_mode=WAL");
       return std::vector<fs::path>{home.OldFolder()};
     }},
    {"TmpdirBelowLinkedFolder", RunAs::Caller,
     [](const ScratchHome& home) {
       fs::remove(home.Temp());
       fs::create_directories(home.Root() / "real-tmp");
       fs::create_directory_symlink(home.Root() / "real-tmp", home.Temp());
       return std::vector<fs::path>{};
     },
     [](const ScratchHome& home) { EXPECT_TRUE(fs::is_empty(home.Root() / "real-tmp")); }},
    {"PlantedLink", RunAs::Caller,
     [](const ScratchHome& home) {
       const fs::path victim = home.Root() / "victim";
       WriteFile(victim, "someone else's file");
       fs::create_symlink(victim, home.Temp() / kCopy);
       return std::vector<fs::path>{victim};
     }},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Version4Files : public ::testing::TestWithParam<Case> {};

TEST_P(Version4Files, StayPrivateAndUnwritten) {
  const Case& c = GetParam();
  ScratchHome home(std::string("v4files-") + c.name);
  ASSERT_NO_FATAL_FAILURE(faults::MakeSample({"--folder", home.Config().string(), "--sets", "2", "--clippings", "3"}));
  // The build folder may be closed to other users: the program runs from a copy.
  const fs::path program = home.Root() / "kepla-migrator";
  fs::copy_file(KEPLA_MIGRATOR_PATH, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(home.Root().c_str(), 0755), 0);

  testsupport::Launch launch = faults::MigratorLaunch();
  const bool root = ::geteuid() == 0;
  if (c.user == RunAs::BesideAnotherUser && !root) GTEST_SKIP() << "needs root to give files to another user";
  if (c.user != RunAs::Caller && root) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "needs the user nobody";
    Own(home.Home(), nobody->pw_uid, nobody->pw_gid);
    Own(home.Temp(), nobody->pw_uid, nobody->pw_gid);
    launch.dropPrivileges = true;
    launch.uid = nobody->pw_uid;
    launch.gid = nobody->pw_gid;
  }

  const std::vector<fs::path> watched = c.prepare(home);
  std::vector<std::map<std::string, std::string>> before;
  for (const fs::path& path : watched) before.push_back(State(path));

  const faults::Result run = faults::RunToEnd(home, launch, {}, program.string());
  EXPECT_TRUE(faults::EndedCleanly(run));
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out << run.err;
  for (size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(State(watched[i]), before[i]) << watched[i];
  if (c.check) c.check(home);
  // A user other than root cannot empty a folder it may not write.
  if (!root) ::chmod(home.OldFolder().c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Imports, Version4Files, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
