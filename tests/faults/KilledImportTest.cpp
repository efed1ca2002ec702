// The migrator killed with SIGKILL at points spread over a 10,000-clipping import: the
// store keeps nothing of a half-done import, and the next run imports everything.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/FaultSupport.h"

namespace {

using namespace faults;

const std::string kCopyName = "converted_kepla_vdb";
const std::string kJournalName = "master.db-journal";
// Longer than any run takes; a run still going then has hung.
constexpr double kHungAfterSeconds = 120;

// Side files are named by the flavor row's number.
bool IsSideFileName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::set<std::string> SideFilesIn(const fs::path& bundle) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(bundle)) {
    const std::string name = entry.path().filename().string();
    if (IsSideFileName(name)) names.insert(name);
  }
  return names;
}

// Whether a temporary copy is in the temporary folder: in a run's work folder there, or at
// the name in the folder itself.
bool CopyIn(const fs::path& temp) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(temp / kCopyName, ec))) return true;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("kepla-v4-", 0) == 0 && fs::exists(it->path() / kCopyName)) return true;
  }
  return false;
}

// How far a running import has got, read from what it leaves on disk: the temporary copy
// appearing in a work folder in TMPDIR (conversion), the store's rollback journal appearing
// (the import's transaction), and side files landing in the store's bundle folder. Kill points follow
// this rather than the clock, so they fall at the same place on a loaded machine. The
// journal going again once every side file is written means the import has committed.
class ImportProgress {
 public:
  ImportProgress(const fs::path& temp, const fs::path& bundle)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), temp_(temp) {
    EXPECT_GE(fd_, 0) << "inotify_init1";
    // A side file is made at its name when that is free, else renamed over what stands there;
    // the temporary copy is moved to its name in the run's work folder.
    tempWatch_ = ::inotify_add_watch(fd_, temp.c_str(), IN_CREATE | IN_MOVED_TO);
    bundleWatch_ = ::inotify_add_watch(fd_, bundle.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE);
    EXPECT_GE(tempWatch_, 0) << temp;
    EXPECT_GE(bundleWatch_, 0) << bundle;
  }
  ~ImportProgress() {
    if (fd_ >= 0) ::close(fd_);
  }
  ImportProgress(const ImportProgress&) = delete;
  ImportProgress& operator=(const ImportProgress&) = delete;

  // Takes in what happened since the last call, waiting at most a millisecond for news.
  void Update() {
    struct pollfd ready = {fd_, POLLIN, 0};
    if (::poll(&ready, 1, 1) != 1) return;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t size;
    while ((size = ::read(fd_, buffer, sizeof(buffer))) > 0) {
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
          ADD_FAILURE() << "inotify queue overflowed: the progress seen is short";
          continue;
        }
        const std::string name = event->len ? std::string(event->name) : std::string();
        if (event->wd == tempWatch_ && (event->mask & IN_ISDIR) && name.rfind("kepla-v4-", 0) == 0) {
          // The copy may have come before the folder's watch: look once the watch is there.
          const fs::path folder = temp_ / name;
          workWatches_.insert(::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO));
          if (fs::exists(folder / kCopyName)) copyMade = true;
        }
        if (workWatches_.count(event->wd) && name == kCopyName) copyMade = true;
        if (event->wd == bundleWatch_ && name == kJournalName) {
          journalMade = true;
          journalOpen = !(event->mask & IN_DELETE);
        }
        if (event->wd == bundleWatch_ && IsSideFileName(name) && !(event->mask & IN_DELETE)) sideFiles.insert(name);
      }
    }
  }

  bool copyMade = false;
  bool journalMade = false;
  bool journalOpen = false;
  std::set<std::string> sideFiles;

 private:
  int fd_;
  fs::path temp_;
  int tempWatch_ = -1;
  std::set<int> workWatches_;
  int bundleWatch_ = -1;
};

// A place in the import to kill it at; `mayHaveEnded` when the point is so near the end
// that the program can finish before the kill lands.
struct KillPoint {
  std::string name;
  std::function<bool(const ImportProgress&)> reached;
  bool mayHaveEnded = false;
};

std::vector<KillPoint> KillPoints(size_t sideFiles) {
  std::vector<KillPoint> points;
  points.push_back({"temporary copy made", [](const ImportProgress& p) { return p.copyMade; }});
  for (int tenth = 1; tenth <= 9; ++tenth) {
    const size_t count = sideFiles * static_cast<size_t>(tenth) / 10;
    points.push_back({std::to_string(tenth * 10) + " % of side files written",
                      [count](const ImportProgress& p) { return p.sideFiles.size() >= count; }});
  }
  points.push_back(
      {"last side file written", [sideFiles](const ImportProgress& p) { return p.sideFiles.size() >= sideFiles; },
       true});
  points.push_back({"import committed",
                    [sideFiles](const ImportProgress& p) {
                      return p.sideFiles.size() >= sideFiles && p.journalMade && !p.journalOpen;
                    },
                    true});
  return points;
}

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
  const fs::path bundle = StoreBundle(home);
  const std::set<std::string> sideFilesBefore = SideFilesIn(bundle);

  // One undisturbed run gives the complete result and the number of side files the import
  // writes, which the kill points are spread over.
  size_t sideFiles = 0;
  {
    ImportProgress progress(home.Temp(), bundle);
    Child measured(home, MigratorLaunch());
    double copyAt = 0, journalAt = 0, firstSideFileAt = 0, lastSideFileAt = 0;
    while (!measured.Ended() && measured.SecondsSinceStart() < kHungAfterSeconds) {
      const size_t sideFilesSeen = progress.sideFiles.size();
      progress.Update();
      const double now = measured.SecondsSinceStart();
      if (progress.copyMade && copyAt == 0) copyAt = now;
      if (progress.journalMade && journalAt == 0) journalAt = now;
      if (progress.sideFiles.size() > sideFilesSeen) {
        if (sideFilesSeen == 0) firstSideFileAt = now;
        lastSideFileAt = now;
      }
    }
    progress.Update();
    const Result full = measured.Finish();
    ASSERT_TRUE(EndedCleanly(full));
    ASSERT_TRUE(Has(full.out, kSuccess)) << full.out;
    std::printf("full run: %.2f s; copy at %.2f s, journal at %.2f s, %zu side files from %.2f s to %.2f s\n",
                measured.SecondsSinceStart(), copyAt, journalAt, progress.sideFiles.size(), firstSideFileAt,
                lastSideFileAt);
    ASSERT_TRUE(progress.copyMade);
    ASSERT_TRUE(progress.journalMade);
    std::set<std::string> written;
    for (const std::string& name : SideFilesIn(bundle)) {
      if (!sideFilesBefore.count(name)) written.insert(name);
    }
    ASSERT_EQ(progress.sideFiles, written) << "the watch missed side files";
    sideFiles = written.size();
  }
  // Enough side files that the tenths fall at different places in the import.
  ASSERT_GE(sideFiles, 100u);
  const Snapshot complete = DumpStore(home, true);
  const auto growth = Growth(before, complete);
  ASSERT_EQ(growth.at("clippingTable"), 10000u);
  ASSERT_EQ(growth.at("clippingSetTable"), 21u);
  ASSERT_FALSE(CopyIn(home.Temp()));

  const std::vector<KillPoint> points = KillPoints(sideFiles);
  int killedRunning = 0;
  int killedPartWay = 0;
  int staleCopies = 0;
  for (const KillPoint& point : points) {
    SCOPED_TRACE("kill at: " + point.name);
    CopyTree(saved, kepla);

    bool killed = false;
    bool journal = false;
    size_t sideFilesAtKill = 0;
    {
      ImportProgress progress(home.Temp(), bundle);
      Child victim(home, MigratorLaunch());
      ASSERT_TRUE(victim.Started());
      while (!point.reached(progress) && !victim.Ended() && victim.SecondsSinceStart() < kHungAfterSeconds) {
        progress.Update();
      }
      killed = victim.Kill();
      progress.Update();
      journal = progress.journalMade;
      sideFilesAtKill = progress.sideFiles.size();
    }
    killedRunning += killed ? 1 : 0;
    EXPECT_TRUE(killed || point.mayHaveEnded) << "the import ended before the point";
    const bool copyLeft = CopyIn(home.Temp());
    if (copyLeft) ++staleCopies;
    // The store must be read before the next run; dumping it rolls back a journal left behind.

    const Snapshot afterKill = DumpStore(home);
    ASSERT_TRUE(afterKill.error.empty()) << afterKill.error;
    const bool nothingNew = afterKill == before;
    if (!nothingNew) {
      EXPECT_TRUE(SameStore(complete, DumpStore(home, true))) << "a part of the import was kept";
    }
    if (nothingNew && killed) ++killedPartWay;
    std::printf("kill at %s: %s (journal %s, %zu of %zu side files), store %s, temporary copy %s\n",
                point.name.c_str(), killed ? "killed" : "had ended", journal ? "made" : "not yet", sideFilesAtKill,
                sideFiles, nothingNew ? "unchanged" : "holds the import", copyLeft ? "left" : "absent");
    EXPECT_TRUE(SameBytes(oldBytes, oldFile));

    // The next ordinary run replaces what the killed one left and imports everything.
    const Snapshot start = afterKill;
    const Result next = RunToEnd(home, MigratorLaunch());
    ASSERT_TRUE(EndedCleanly(next));
    EXPECT_TRUE(Has(next.out, kSuccess)) << next.out;
    if (nothingNew) {
      EXPECT_TRUE(SameStore(complete, DumpStore(home, true)));
    } else {
      EXPECT_TRUE(KeptAndGrew(start, DumpStore(home), growth));
    }
    EXPECT_FALSE(CopyIn(home.Temp()));
    EXPECT_TRUE(SameBytes(oldBytes, oldFile));
  }
  // The points must really have fallen inside the import, not after the program ended.
  const auto mustRun = std::count_if(points.begin(), points.end(), [](const KillPoint& p) { return !p.mayHaveEnded; });
  EXPECT_GE(killedRunning, mustRun);
  EXPECT_GE(killedPartWay, static_cast<int>(points.size()) / 2);
  EXPECT_GE(staleCopies, 1);
}

}  // namespace
