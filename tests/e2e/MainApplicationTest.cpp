// The real migrator and the stand-in main application in the sandbox of their scratch home:
// which process counts as the main application, termination signals during an import, and
// what the offer to move the old database to the Trash moves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeBundle.h"
#include "support/FaultSupport.h"
#include "support/Mounts.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

const std::string kQuitSentence = "Kepla will be quit briefly while the migration is performed.";
const std::string kNotFound = "[Note] Database not found";
const std::string kMoved = "[Note] The old database has been successfully moved to the Trash folder.";
constexpr uid_t kNobody = 65534;
constexpr int kTimeout = 120;

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  for (int i = 0; i < seconds * 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

std::string FakeProgram(const fs::path& bundle) { return (bundle / "Contents" / "MacOS" / "Kepla").string(); }

// A migrator in the home's sandbox whose answers the test gives when it chooses.
testsupport::Process StartMigrator(const ScratchHome& home, const std::vector<std::string>& args = {},
                                   const std::string& program = KEPLA_MIGRATOR_PATH) {
  testsupport::Launch launch;
  launch.keepInputOpen = true;
  return testsupport::Process(home, program, args, launch);
}

// The stand-in main application in the home's sandbox, once it has recorded its start as
// the count-th record; false when it did not.
bool StartFake(const ScratchHome& home, std::vector<testsupport::Process>& running, const fs::path& bundle,
               size_t count, bool asNobody = false) {
  testsupport::Launch launch;
  launch.dropPrivileges = asNobody;
  launch.uid = kNobody;
  launch.gid = kNobody;
  running.emplace_back(home, FakeProgram(bundle), std::vector<std::string>{}, launch);
  return running.back().Started() && fakebundle::WaitForRecords(home.Record(), count).size() == count;
}

// One migrator run to its end in the home's sandbox.
Result RunMigrator(const ScratchHome& home, const std::vector<std::string>& args,
                   const std::vector<std::string>& answers, const std::string& program = KEPLA_MIGRATOR_PATH) {
  testsupport::Process migrator = StartMigrator(home, args, program);
  migrator.Answer(answers);
  return migrator.Finish(kTimeout);
}

// Runs a shell command inside the home's sandbox, where /proc and the PID numbers are the
// namespace's own; its standard output, or nullopt when it failed.
std::optional<std::string> InSandbox(const ScratchHome& home, const std::string& command) {
  const Result run = testsupport::Process(home, "/bin/sh", {"-c", command}, testsupport::Launch()).Finish(kTimeout);
  if (run.exitCode != 0) return std::nullopt;
  return run.out;
}

// Makes the next process started in the home's sandbox get the number pid. Writing the
// namespace's last number given out takes a capability there, which the joined process holds.
bool NextPidWillBe(const ScratchHome& home, pid_t pid) {
  const std::string number = std::to_string(pid - 1);
  return testsupport::RunInSandboxNamespaces(home, [&number] {
           const int file = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
           if (file < 0) return errno;
           const bool written = ::write(file, number.data(), number.size()) == static_cast<ssize_t>(number.size());
           return written ? 0 : EIO;
         }).empty();
}

bool Privileged() { return ::geteuid() == 0; }

// ---- which process is the main application ----

enum class Case { OtherUsersApplication, MigratorInsideTheBundle, NumberReusedBeforeTheQuit };

const char* NameOf(Case c) {
  switch (c) {
    case Case::OtherUsersApplication: return "OtherUsersApplication";
    case Case::MigratorInsideTheBundle: return "MigratorInsideTheBundle";
    case Case::NumberReusedBeforeTheQuit: return "NumberReusedBeforeTheQuit";
  }
  return "Unknown";
}

void PrintTo(Case c, std::ostream* os) { *os << NameOf(c); }

class MainApplicationSearch : public ::testing::TestWithParam<Case> {};

TEST_P(MainApplicationSearch, OnlyThisUsersRunningApplicationIsQuitAndNothingElseIsSignalled) {
  if (GetParam() == Case::OtherUsersApplication && !Privileged()) {
    GTEST_SKIP() << "needs root to start the application as another user";
  }
  ScratchHome home(std::string("search-") + std::to_string(static_cast<int>(GetParam())));
  // World-writable, so a fake running as another user can record too.
  std::ofstream(home.Record()).close();
  fs::permissions(home.Record(), fs::perms::all);
  const fs::path apps = home.Root() / "Applications";
  const fs::path bundle = fakebundle::Install(apps, FAKE_KEPLA_PATH);

  std::vector<testsupport::Process> fakes;
  Result run;
  switch (GetParam()) {
    case Case::OtherUsersApplication: {
      ASSERT_TRUE(StartFake(home, fakes, bundle, 1, true));
      run = RunMigrator(home, {}, {"1", ""});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrong relaunch to show
      break;
    }
    case Case::MigratorInsideTheBundle: {
      const fs::path inside = bundle / "Contents" / "MacOS" / "kepla-migrator";
      fs::copy_file(KEPLA_MIGRATOR_PATH, inside);
      run = RunMigrator(home, {}, {"1", ""}, inside.string());
      break;
    }
    case Case::NumberReusedBeforeTheQuit: {
      const fs::path other = fakebundle::Install(apps, FAKE_KEPLA_PATH, {"Other.app", "Oth1", "APPL", "Kepla"});
      ASSERT_TRUE(StartFake(home, fakes, bundle, 1));
      const pid_t found = fakebundle::PidOf(fakebundle::Records(home.Record())[0]);
      testsupport::Process migrator = StartMigrator(home);
      // The confirmation is on screen: the search is over and the application found.
      ASSERT_TRUE(WaitFor([&] { return Has(migrator.Output(), "Your choice"); }, 30)) << migrator.Output();
      ASSERT_TRUE(fakes.back().Kill());
      ASSERT_TRUE(NextPidWillBe(home, found));
      ASSERT_TRUE(StartFake(home, fakes, other, 2));
      ASSERT_EQ(fakebundle::PidOf(fakebundle::Records(home.Record())[1]), found) << "the number was not reused";
      migrator.Answer({"1", ""});
      run = migrator.Finish(kTimeout);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      break;
    }
  }
  const auto records = fakebundle::Records(home.Record());
  for (const std::string& record : records) EXPECT_NE(record.rfind("term ", 0), 0u) << "signalled: " << record;
  switch (GetParam()) {
    case Case::OtherUsersApplication:
    case Case::MigratorInsideTheBundle:
      // Not ours, so neither mentioned, quit nor started.
      EXPECT_FALSE(Has(run.out, kQuitSentence)) << run.out;
      EXPECT_EQ(records.size(), GetParam() == Case::OtherUsersApplication ? 1u : 0u);
      break;
    case Case::NumberReusedBeforeTheQuit:
      EXPECT_TRUE(Has(run.out, kQuitSentence)) << run.out;
      EXPECT_GE(records.size(), 2u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Processes, MainApplicationSearch,
                         ::testing::Values(Case::OtherUsersApplication, Case::MigratorInsideTheBundle,
                                           Case::NumberReusedBeforeTheQuit),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(NameOf(row.param)); });

// ---- a termination signal inside the import ----

class SignalDuringImport : public ::testing::TestWithParam<int> {};

std::set<std::string> SideFiles(const ScratchHome& home) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(StoreBundle(home), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("master.db", 0) != 0) names.insert(name);
  }
  return names;
}

TEST_P(SignalDuringImport, LeavesTheStoreAsItWasAndStartsTheMainApplicationAgain) {
  const int signal = GetParam();
  ScratchHome home("signal-" + std::to_string(signal));
  // A store with sets of its own, so "unchanged" means something, filled inside a namespace too.
  const fs::path earlier = home.Root() / "earlier";
  MakeSample({"--folder", earlier.string(), "--sets", "2", "--clippings", "5", "--large-share", "0.5", "--seed", "3"});
  ASSERT_EQ(RunMigrator(home, {(earlier / "Kepla Clippings.clipdb").string()}, kImportAnswers).exitCode, 0);
  MakeSample({"--folder", home.Config().string(), "--sets", "12", "--clippings", "400", "--flavors", "3",
              "--large-share", "0.05", "--seed", "5"});
  const Snapshot before = DumpStore(home);
  ASSERT_TRUE(before.exists && before.error.empty()) << before.error;
  const std::set<std::string> sideFilesBefore = SideFiles(home);
  const fs::path bundle = fakebundle::Install(home.Root() / "Applications", FAKE_KEPLA_PATH);

  std::vector<testsupport::Process> fakes;
  ASSERT_TRUE(StartFake(home, fakes, bundle, 1));
  testsupport::Process migrator = StartMigrator(home);
  migrator.Answer(kImportAnswers);
  migrator.EndInput();
  // A new side file means the import's transaction is under way and has files to discard.
  const bool inside = WaitFor([&] { return SideFiles(home) != sideFilesBefore; }, 60);
  ASSERT_TRUE(inside && !migrator.Ended()) << "the signal did not fall inside the import";
  ASSERT_TRUE(migrator.Signal(signal));
  const Result run = migrator.Finish(kTimeout);
  // What the relaunched application runs with, read where its number means it.
  std::optional<std::string> facts;
  const auto relaunched = fakebundle::WaitForRecords(home.Record(), 3);
  if (relaunched.size() >= 3) {
    facts = InSandbox(home, "grep -E '^(SigBlk|SigIgn):' /proc/" + std::to_string(fakebundle::PidOf(relaunched[2])) +
                                "/status");
  }
  EXPECT_EQ(run.exitCode, 128 + signal) << run.out << run.err;
  EXPECT_TRUE(SameStore(before, DumpStore(home)));
  EXPECT_TRUE(UnnamedFiles(home).empty());
  EXPECT_EQ(SideFiles(home), sideFilesBefore);
  // Nor does the temporary copy of the user's data stay.
  EXPECT_TRUE(fs::is_empty(home.Temp()));
  EXPECT_FALSE(Has(run.out, kSuccess)) << run.out;
  EXPECT_FALSE(Has(run.out, kFailure)) << run.out;

  const auto records = fakebundle::Records(home.Record());
  ASSERT_EQ(records.size(), 3u) << "the main application was not started again";
  EXPECT_EQ(records[1].rfind("term ", 0), 0u);
  EXPECT_EQ(records[2].rfind("start ", 0), 0u);
  // Default dispositions and an open mask for the ordinary signals (32 and up are the C library's own).
  ASSERT_TRUE(facts.has_value()) << "the relaunched application's status is not to be read";
  std::istringstream status(*facts);
  int lines = 0;
  for (std::string line; std::getline(status, line); ++lines) {
    const unsigned long long bits = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(bits & 0x7fffffffULL, 0u) << line;
  }
  EXPECT_EQ(lines, 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringImport, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) {
                           switch (row.param) {
                             case SIGINT: return "SIGINT";
                             case SIGTERM: return "SIGTERM";
                             default: return "SIGHUP";
                           }
                         });

// ---- a termination signal that the caller had ignored ----

// Started as nohup or a shell's background job starts it: the ignored signal, sent while a
// dialog waits, changes nothing and the run goes on to its end; SIGTERM still ends it.
TEST(InheritedIgnore, IgnoredSignalStaysIgnoredAndOthersStillEndTheRun) {
  for (int ignored : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(ignored == SIGHUP ? "SIGHUP ignored" : "SIGINT ignored");
    ScratchHome home("ignored-" + std::to_string(ignored));
    MakeSample({"--folder", home.Config().string(), "--sets", "2", "--clippings", "3", "--seed", "9"});
    testsupport::Launch launch;
    launch.keepInputOpen = true;
    launch.ignoredSignals = {ignored};

    testsupport::Process goesOn(home, KEPLA_MIGRATOR_PATH, {}, launch);
    ASSERT_TRUE(WaitFor([&] { return Has(goesOn.Output(), "Your choice"); }, 30)) << goesOn.Output();
    ASSERT_TRUE(goesOn.Signal(ignored));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrong ending to show
    goesOn.Answer(kImportAnswers);
    goesOn.EndInput();
    const Result finished = goesOn.Finish(kTimeout);
    EXPECT_EQ(finished.exitCode, 0) << finished.out << finished.err;
    EXPECT_TRUE(Has(finished.out, kSuccess)) << finished.out;

    testsupport::Process ended(home, KEPLA_MIGRATOR_PATH, {}, launch);
    ASSERT_TRUE(WaitFor([&] { return Has(ended.Output(), "Your choice"); }, 30)) << ended.Output();
    // The input stays open until it has ended: its end would decline the dialog first. A
    // signal that lands after the dialog's last look and before its read is seen only with
    // the next one, so it is sent again until the run ends.
    for (int i = 0; i < 100 && ended.Signal(SIGTERM); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Result terminated = ended.Finish(kTimeout);
    EXPECT_EQ(terminated.exitCode, 128 + SIGTERM) << terminated.out << terminated.err;
  }
}

// ---- what goes to the Trash ----

TEST(OldDatabaseToTheTrash, FolderGoesOnlyWhenItHoldsNothingButTheDatabase) {
  struct Row {
    const char* name;
    bool unrelatedFile;
  };
  for (const Row& row : {Row{"unrelated file beside it", true}, Row{"only the database", false}}) {
    SCOPED_TRACE(row.name);
    ScratchHome home(std::string("trash-") + (row.unrelatedFile ? "mixed" : "alone"));
    const fs::path downloads = home.Home() / "Downloads";
    fs::create_directories(downloads);
    MakeSample({"--output", (downloads / "Clippings Database").string(), "--sets", "2"});
    std::ofstream(downloads / "Clippings Database.dat") << "companion";
    if (row.unrelatedFile) std::ofstream(downloads / "notes.txt") << "keep me";

    const Result run = RunMigrator(home, {(downloads / "Clippings Database").string()}, {"1", "", "1", ""});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, kMoved)) << run.out;
    const fs::path trashed = home.Trash() / "files";
    if (row.unrelatedFile) {
      EXPECT_EQ(ReadFile(downloads / "notes.txt"), "keep me");
      EXPECT_FALSE(fs::exists(downloads / "Clippings Database"));
      EXPECT_FALSE(fs::exists(downloads / "Clippings Database.dat"));
      EXPECT_TRUE(fs::exists(trashed / "Clippings Database"));
      EXPECT_TRUE(fs::exists(trashed / "Clippings Database.dat"));
      EXPECT_FALSE(fs::exists(trashed / "Downloads"));
    } else {
      EXPECT_FALSE(fs::exists(downloads));
      EXPECT_TRUE(fs::exists(trashed / "Downloads" / "Clippings Database"));
      EXPECT_TRUE(fs::exists(trashed / "Downloads" / "Clippings Database.dat"));
    }
  }
}

}  // namespace
