// Two runs of the real migrator at once: on one home the second says so and leaves the
// import to the first; on two homes that share a temporary folder each keeps its own copy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/FaultSupport.h"
#include "support/Query.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

const std::string kAnotherRun = "[Note] Another migration is already running.";
const std::string kRunLock = "com.tumblewick.KeplaMigrator.lock";

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// A run that waits at its first dialog until the test answers.
Launch HeldAtFirstDialog() {
  Launch launch = MigratorLaunch({});
  launch.keepInputOpen = true;
  return launch;
}

bool AtDialog(Child& run) { return WaitFor([&] { return Has(run.Output(), "Your choice"); }, 30); }

std::string StoredSets(const ScratchHome& home) {
  const auto rows = testsupport::Query(home.Store(), "SELECT count(*) FROM clippingSetTable WHERE the_position >= 1");
  return rows.empty() ? "none" : rows.front();
}

// The temporary copy of a run going in the temporary folder: in a work folder there, or at
// its name in the folder itself; empty when there is none.
fs::path CopyIn(const fs::path& temp) {
  std::error_code ec;
  if (fs::exists(temp / "converted_kepla_vdb", ec)) return temp / "converted_kepla_vdb";
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path copy = it->path() / "converted_kepla_vdb";
    if (it->path().filename().string().rfind("kepla-v4-", 0) == 0 && fs::exists(copy, ec)) return copy;
  }
  return {};
}

// A second run while the first waits at its first dialog, answered as for the first import:
// it says that another run is going and imports nothing, and the first imports once. The
// lock goes with its run, also with a run that was killed.
TEST(RunsAtOnce, OnOneHomeTheSecondSaysSoAndTheSetsComeOnce) {
  ScratchHome home("runs-one-home");
  MakeSample({"--folder", home.Config().string(), "--sets", "6", "--clippings", "3"});

  Child first(home, HeldAtFirstDialog());
  ASSERT_TRUE(AtDialog(first)) << first.Output();
  const Result second = RunToEnd(home, MigratorLaunch());
  EXPECT_TRUE(EndedCleanly(second));
  EXPECT_TRUE(Has(second.out, kAnotherRun + "\n\nPlease finish it before you start the migration again.\n\n  1) Quit\n"))
      << second.out;
  EXPECT_FALSE(Has(second.out, "Proceed")) << second.out;

  first.Answer(kImportAnswers);
  const Result imported = first.Finish();
  EXPECT_TRUE(EndedCleanly(imported));
  EXPECT_TRUE(Has(imported.out, kSuccess)) << imported.out;
  EXPECT_EQ(StoredSets(home), "6");
  EXPECT_FALSE(fs::exists(home.Config() / kRunLock));

  Child killed(home, HeldAtFirstDialog());
  ASSERT_TRUE(AtDialog(killed)) << killed.Output();
  ASSERT_TRUE(killed.Kill());
  const Result next = RunToEnd(home, MigratorLaunch({"2"}));
  EXPECT_TRUE(EndedCleanly(next));
  EXPECT_TRUE(Has(next.out, "  1) Import again\n")) << next.out;
  EXPECT_FALSE(Has(next.out, kAnotherRun)) << next.out;
  EXPECT_EQ(StoredSets(home), "6");
}

// Runs on two homes work at once, each with its own lock; the second, started while the
// first holds its copy open (waiting for its store, which the test holds), leaves that
// copy where it is, though both have the same temporary folder.
TEST(RunsAtOnce, OnTwoHomesSharingTheTemporaryFolderEachKeepsItsOwnCopy) {
  ScratchHome first("runs-first-home");
  ScratchHome second("runs-second-home");
  FillStore(first, {"--sets", "1", "--clippings", "2"});
  MakeSample({"--folder", first.Config().string(), "--sets", "3", "--clippings", "3"});
  MakeSample({"--folder", second.Config().string(), "--sets", "2", "--clippings", "3"});
  fs::remove(second.Temp());
  fs::create_directory_symlink(first.Temp(), second.Temp());

  std::optional<testsupport::SQLiteFile> holder;
  holder.emplace(first.Store(), testsupport::Access::kReadWrite);
  holder->Execute("BEGIN EXCLUSIVE");
  Child waiting(first, MigratorLaunch());
  fs::path copy;
  const bool copyMade = WaitFor([&] { return !(copy = CopyIn(first.Temp())).empty(); }, 30);
  struct stat made {};
  const bool seen = copyMade && ::stat(copy.c_str(), &made) == 0;

  const Result other = RunToEnd(second, MigratorLaunch());
  const bool stillWaiting = !waiting.Ended();
  struct stat after {};
  const bool kept = seen && ::stat(copy.c_str(), &after) == 0 && after.st_ino == made.st_ino;
  holder->Execute("COMMIT");
  holder.reset();
  const Result done = waiting.Finish();

  ASSERT_TRUE(seen) << "no copy of the first run seen";
  EXPECT_TRUE(stillWaiting) << "the first run did not wait for its store";
  EXPECT_TRUE(kept) << copy << " went while its run held it";
  EXPECT_TRUE(EndedCleanly(other));
  EXPECT_TRUE(Has(other.out, kSuccess)) << other.out << other.err;
  EXPECT_TRUE(EndedCleanly(done));
  EXPECT_TRUE(Has(done.out, kSuccess)) << done.out << done.err;
  EXPECT_EQ(StoredSets(first), "4");
  EXPECT_EQ(StoredSets(second), "2");
  EXPECT_TRUE(fs::is_empty(first.Temp()));
}

}  // namespace
