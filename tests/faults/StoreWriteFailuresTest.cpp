// Writes to the version-5 store that fail part way (file-size limit), a store locked by
// another process, and a store the user may not write: the migrator ends with its failure
// dialog or its own message, the store keeps exactly what it held, the old file is untouched.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FaultSupport.h"
#include "support/Query.h"

namespace {

using namespace faults;

// A home whose store already holds 4,000 clippings and whose Preferences folder holds a
// version-4 database of 1,250 more.
class StoreFailure {
 public:
  explicit StoreFailure(const std::string& name) : home(name) {}

  void Prepare() {
    FillStore(home, {"--sets", "8", "--clippings", "500", "--large-share", "0.05", "--seed", "3"});
    MakeSample({"--folder", home.Config().string(), "--sets", "6", "--clippings", "250", "--large-share", "0.05",
                "--file-share", "0.05", "--seed", "9"});
    oldFile = home.OldFolder() / "Clippings Database";
    oldBytes = ReadFile(oldFile);
    before = DumpStore(home);
    ASSERT_TRUE(before.error.empty()) << before.error;
    ASSERT_GT(Rows(before, "clippingTable"), 3000u);
    logsBefore = CrashLogs(home);
  }

  // The whole import in a copy of this home's store, to learn what it adds; the store is put back.
  void MeasureImport(uintmax_t& storeGrowth, std::map<std::string, size_t>& rowGrowth) {
    const fs::path kepla = home.Data() / "Kepla";
    const fs::path saved = home.Root() / "saved-kepla";
    CopyTree(kepla, saved);
    const uintmax_t size = fs::file_size(home.Store());
    const Result run = RunToEnd(home, MigratorLaunch());
    ASSERT_TRUE(EndedCleanly(run));
    ASSERT_TRUE(Has(run.out, kSuccess)) << run.out;
    storeGrowth = fs::file_size(home.Store()) - size;
    rowGrowth = Growth(before, DumpStore(home));
    CopyTree(saved, kepla);
    fs::remove(home.Config() / "com.tumblewick.Kepla.plist");
    ASSERT_TRUE(SameStore(before, DumpStore(home)));
  }

  // The failure dialog or the store's own message, nothing reported as success, the
  // store and the old file as they were, and a crash log naming `cause`.
  void ExpectCleanFailure(const Result& run, const std::string& cause) {
    EXPECT_TRUE(EndedCleanly(run));
    EXPECT_TRUE(Has(run.out, kFailure) || Has(run.out, kCantOpenStore)) << run.out;
    EXPECT_FALSE(Has(run.out, kSuccess)) << run.out;
    EXPECT_TRUE(SameStore(before, DumpStore(home)));
    EXPECT_EQ(UnnamedFiles(home), std::vector<std::string>{}) << "side files of the failed import were left";
    EXPECT_TRUE(SameBytes(oldBytes, oldFile));
    EXPECT_TRUE(Has(NewCrashCause(home, logsBefore), cause))
        << "crash log cause: '" << NewCrashCause(home, logsBefore) << "'\nstderr: " << run.err;
  }

  ScratchHome home;
  fs::path oldFile;
  std::string oldBytes;
  Snapshot before;
  std::set<fs::path> logsBefore;
};

// ---- disk full ----

struct DiskFullCase {
  const char* name;
  double shareOfGrowth;  // where, in what the import adds to master.db, the file-size limit falls
  uintmax_t extraBytes;
};

void PrintTo(const DiskFullCase& row, std::ostream* os) { *os << row.name; }

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, StoreWritesFailPartWay) {
  StoreFailure fixture(std::string("disk-full-") + GetParam().name);
  ASSERT_NO_FATAL_FAILURE(fixture.Prepare());
  uintmax_t growth = 0;
  std::map<std::string, size_t> rows;
  ASSERT_NO_FATAL_FAILURE(fixture.MeasureImport(growth, rows));
  ASSERT_GT(growth, 256u * 1024);

  Launch launch = MigratorLaunch();
  launch.fileSizeLimit = fs::file_size(fixture.home.Store()) +
                         static_cast<uintmax_t>(GetParam().shareOfGrowth * static_cast<double>(growth)) +
                         GetParam().extraBytes;
  // The converted copy of the old file must still fit, or the store would never be written.
  ASSERT_GT(launch.fileSizeLimit, fs::file_size(fixture.oldFile) + 64 * 1024);
  launch.answers = {"1", ""};
  const Result run = RunToEnd(fixture.home, launch);
  fixture.ExpectCleanFailure(run, "disk I/O error");
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFull,
                         ::testing::Values(DiskFullCase{"NextPage", 0.0, 4096},
                                           DiskFullCase{"QuarterWay", 0.25, 0},
                                           DiskFullCase{"NearlyAll", 0.9, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- locked ----

struct LockCase {
  const char* name;
  double holdSeconds;  // how long the other process keeps its exclusive transaction
  bool imports;        // whether the import is expected to get through
};

void PrintTo(const LockCase& row, std::ostream* os) { *os << row.name; }

class LockedStore : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockedStore, ExclusiveTransactionOfAnotherProcess) {
  StoreFailure fixture(std::string("locked-") + GetParam().name);
  ASSERT_NO_FATAL_FAILURE(fixture.Prepare());
  uintmax_t growth = 0;
  std::map<std::string, size_t> rows;
  if (GetParam().imports) {
    ASSERT_NO_FATAL_FAILURE(fixture.MeasureImport(growth, rows));
  }

  // This test process is the other one: it holds the lock while the migrator runs.
  std::optional<testsupport::SQLiteFile> holder;
  holder.emplace(fixture.home.Store(), testsupport::Access::kReadWrite);
  holder->Execute("BEGIN EXCLUSIVE");
  Launch launch = MigratorLaunch();
  launch.answers = GetParam().imports ? kImportAnswers : std::vector<std::string>{"1", "", ""};
  launch.timeoutSeconds = 90;
  Child child(fixture.home, launch);
  const auto start = std::chrono::steady_clock::now();
  while (!child.Ended() &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < GetParam().holdSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double heldFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  holder->Execute("ROLLBACK");
  holder.reset();
  const Result run = child.Finish();

  if (GetParam().imports) {
    // A lock given up within the busy timeout is waited for.
    EXPECT_TRUE(EndedCleanly(run));
    EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
    EXPECT_TRUE(KeptAndGrew(fixture.before, DumpStore(fixture.home), rows));
    EXPECT_TRUE(SameBytes(fixture.oldBytes, fixture.oldFile));
  } else {
    EXPECT_GE(heldFor, 5.0);
    fixture.ExpectCleanFailure(run, "");
    EXPECT_TRUE(Has(run.out, kCantOpenStore)) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Holds, LockedStore,
                         ::testing::Values(LockCase{"LongerThanTheBusyTimeout", 1000.0, false},
                                           LockCase{"ReleasedWithinTheBusyTimeout", 2.0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- read-only ----

struct ReadOnlyCase {
  const char* name;
  bool folderWritable;  // the store's folder "Kepla Clippings.kepladb"
  bool fileWritable;    // master.db
  const char* cause;
};

void PrintTo(const ReadOnlyCase& row, std::ostream* os) { *os << row.name; }

class ReadOnlyStore : public ::testing::TestWithParam<ReadOnlyCase> {};

// File modes do not stop root: as root the migrator runs as an unprivileged user who owns
// the whole scratch home except what the case makes read-only.
TEST_P(ReadOnlyStore, UserMayNotWrite) {
  const bool root = ::geteuid() == 0;
  const struct passwd* nobody = ::getpwnam("nobody");
  if (root && !nobody) GTEST_SKIP() << "no unprivileged user 'nobody' on this machine";

  StoreFailure fixture(std::string("read-only-") + GetParam().name);
  ASSERT_NO_FATAL_FAILURE(fixture.Prepare());
  const ScratchHome& home = fixture.home;
  for (fs::path up = home.Root().parent_path(); up != up.parent_path(); up = up.parent_path()) {
    if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) {
      GTEST_SKIP() << up << " is closed to other users";
    }
  }
  // The build folder may be closed to other users: the program runs from a copy.
  const fs::path program = home.Root() / "kepla-migrator";
  fs::copy_file(KEPLA_MIGRATOR_PATH, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);

  if (!root) {
    // Already the unprivileged user, who owns everything: the modes alone refuse the writes.
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (!GetParam().folderWritable) fs::permissions(StoreBundle(home), write, fs::perm_options::remove);
    if (!GetParam().fileWritable) fs::permissions(home.Store(), write, fs::perm_options::remove);
    Launch launch = MigratorLaunch();
    launch.answers = {"1", ""};
    const Result run = RunToEnd(home, launch);
    fs::permissions(StoreBundle(home), fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(home.Store(), fs::perms::owner_write, fs::perm_options::add);
    fixture.ExpectCleanFailure(run, GetParam().cause);
    return;
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  auto own = [&](const fs::path& path, bool byUser) {
    ASSERT_EQ(::lchown(path.c_str(), byUser ? uid : 0, byUser ? gid : 0), 0) << path;
  };
  for (const fs::path& top : {home.Home(), home.Temp()}) {
    own(top, true);
    for (const auto& entry : fs::recursive_directory_iterator(top)) own(entry.path(), true);
  }
  own(StoreBundle(home), GetParam().folderWritable);
  own(home.Store(), GetParam().fileWritable);
  ASSERT_EQ(::chmod(home.Root().c_str(), 0755), 0);

  Launch launch = MigratorLaunch({"1", ""});
  launch.dropPrivileges = true;
  launch.uid = uid;
  launch.gid = gid;
  const Result run = RunToEnd(home, launch, {}, program.string());
  fixture.ExpectCleanFailure(run, GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyStore,
                         ::testing::Values(ReadOnlyCase{"StoreFile", true, false, "readonly database"},
                                           ReadOnlyCase{"StoreFolder", false, true, "readonly database"},
                                           ReadOnlyCase{"Both", false, false, "readonly database"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
