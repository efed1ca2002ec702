// The migrator killed with SIGKILL at points spread over a 10,000-clipping import: the
// store keeps nothing of a half-done import, and the next run imports everything.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "faults/FaultSupport.h"

namespace {

using namespace faults;

constexpr int kKillPoints = 10;

TEST(KilledImport, StoreHoldsNothingNewOrTheWholeImportAndTheNextRunSucceeds) {
  ScratchHome home("killed");
  FillStore(home, {"--sets", "3", "--clippings", "6", "--seed", "11"});
  // 20 sets of 500 and an empty one: 10,000 clippings, 5 % large flavors and file clippings.
  MakeSample({"--folder", home.Config().string(), "--sets", "21", "--clippings", "500", "--flavors", "3",
              "--large-share", "0.05", "--file-share", "0.05", "--seed", "5"});
  const fs::path oldFile = home.OldFolder() / "Clippings Database";
  const std::string oldBytes = ReadFile(oldFile);
  const fs::path kepla = home.Data() / "Kepla";
  const fs::path saved = home.Root() / "saved-kepla";
  CopyTree(kepla, saved);
  const Snapshot before = DumpStore(home);
  ASSERT_TRUE(before.error.empty()) << before.error;
  const fs::path staleCopy = home.Temp() / "converted_kepla_vdb";

  // One undisturbed run gives the duration to spread the kills over and the complete result.
  Child measured(home, Launch());
  const Result full = measured.Finish();
  const double seconds = measured.SecondsSinceStart();
  ASSERT_TRUE(EndedCleanly(full));
  ASSERT_TRUE(Has(full.out, kSuccess)) << full.out;
  const Snapshot complete = DumpStore(home, true);
  const auto growth = Growth(before, complete);
  ASSERT_EQ(growth.at("clippingTable"), 10000u);
  ASSERT_EQ(growth.at("clippingSetTable"), 21u);
  ASSERT_FALSE(fs::exists(staleCopy));
  std::printf("full run: %.2f s\n", seconds);

  int killedRunning = 0;
  int killedPartWay = 0;
  int staleCopies = 0;
  for (int point = 0; point < kKillPoints; ++point) {
    // Spread over the first three quarters of the run: under a loaded machine later runs can
    // be quicker than the measured one, and a point past the end tests nothing.
    const double at = seconds * 0.75 * (point + 0.5) / kKillPoints;
    SCOPED_TRACE("kill at " + std::to_string(at) + " s of " + std::to_string(seconds) + " s");
    CopyTree(saved, kepla);

    Child victim(home, Launch());
    ASSERT_TRUE(victim.Started());
    while (victim.SecondsSinceStart() < at && !victim.Ended()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool killed = victim.Kill();
    killedRunning += killed ? 1 : 0;
    if (fs::exists(staleCopy)) ++staleCopies;
    // The store must be read before the next run; dumping it rolls back a journal left behind.

    const Snapshot afterKill = DumpStore(home);
    ASSERT_TRUE(afterKill.error.empty()) << afterKill.error;
    const bool nothingNew = afterKill == before;
    if (!nothingNew) {
      EXPECT_TRUE(SameStore(complete, DumpStore(home, true))) << "a part of the import was kept";
    }
    if (nothingNew && killed) ++killedPartWay;
    std::printf("kill at %.2f s: %s, store %s, temporary copy %s\n", at, killed ? "killed" : "had ended",
                nothingNew ? "unchanged" : "holds the import", fs::exists(staleCopy) ? "left" : "absent");
    EXPECT_TRUE(SameBytes(oldBytes, oldFile));

    // The next ordinary run replaces what the killed one left and imports everything.
    const Snapshot start = afterKill;
    const Result next = RunToEnd(home, Launch());
    ASSERT_TRUE(EndedCleanly(next));
    EXPECT_TRUE(Has(next.out, kSuccess)) << next.out;
    if (nothingNew) {
      EXPECT_TRUE(SameStore(complete, DumpStore(home, true)));
    } else {
      EXPECT_TRUE(KeptAndGrew(start, DumpStore(home), growth));
    }
    EXPECT_FALSE(fs::exists(staleCopy));
    EXPECT_TRUE(SameBytes(oldBytes, oldFile));
  }
  // The points must really have fallen inside the import, not after the program ended.
  EXPECT_GE(killedRunning, kKillPoints - 2);
  EXPECT_GE(killedPartWay, kKillPoints / 2);
  EXPECT_GE(staleCopies, 1);
}

}  // namespace
