// The real migrator and the stand-in main application inside a PID namespace of their own:
// which process counts as the main application, termination signals during an import, and
// what the offer to move the old database to the Trash moves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FakeBundle.h"
#include "e2e/PidNamespace.h"
#include "faults/FaultSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

const std::string kQuitSentence = "Kepla will be quit briefly while the migration is performed.";
const std::string kNotFound = "[Note] Database not found";
const std::string kMoved = "[Note] The old database has been successfully moved to the Trash folder.";
constexpr int kNotArranged = 230;

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  for (int i = 0; i < seconds * 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

pidns::StartOptions MigratorOptions(const ScratchHome& home, const std::vector<std::string>& args = {}) {
  pidns::StartOptions options;
  options.args = args;
  options.env = home.Environment();
  options.out = (home.Root() / "out.txt").string();
  options.err = (home.Root() / "err.txt").string();
  return options;
}

pidns::StartOptions FakeOptions(const ScratchHome& home) {
  pidns::StartOptions options;
  options.env = home.Environment();
  return options;
}

std::string FakeProgram(const fs::path& bundle) { return (bundle / "Contents" / "MacOS" / "Kepla").string(); }

Result Collect(const ScratchHome& home, int code) {
  Result result;
  result.exitCode = code;
  result.out = ReadFile(home.Root() / "out.txt");
  result.err = ReadFile(home.Root() / "err.txt");
  return result;
}

// One migrator run to its end inside a namespace of its own.
Result RunMigrator(const ScratchHome& home, const std::vector<std::string>& args,
                   const std::vector<std::string>& answers, const std::string& program = KEPLA_MIGRATOR_PATH) {
  const int code = pidns::Run([&] {
    pidns::Started migrator = pidns::Start(program, MigratorOptions(home, args));
    migrator.Answer(answers);
    return migrator.Wait();
  });
  return Collect(home, code);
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
  if (!Privileged()) GTEST_SKIP() << "needs root for a PID namespace and another user";
  ScratchHome home(std::string("search-") + std::to_string(static_cast<int>(GetParam())));
  // World-writable, so a fake running as another user can record too.
  std::ofstream(home.Record()).close();
  fs::permissions(home.Record(), fs::perms::all);
  const fs::path apps = home.Root() / "Applications";
  const fs::path bundle = fakebundle::Install(apps, FAKE_KEPLA_PATH);

  int code = -1;
  switch (GetParam()) {
    case Case::OtherUsersApplication:
      code = pidns::Run([&] {
        pidns::StartOptions fake = FakeOptions(home);
        fake.dropToNobody = true;
        pidns::Start(FakeProgram(bundle), fake);
        if (fakebundle::WaitForRecords(home.Record(), 1).size() != 1) return kNotArranged;
        pidns::Started migrator = pidns::Start(KEPLA_MIGRATOR_PATH, MigratorOptions(home));
        migrator.Answer({"1", ""});
        const int result = migrator.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrong relaunch to show
        return result;
      });
      break;
    case Case::MigratorInsideTheBundle: {
      const fs::path inside = bundle / "Contents" / "MacOS" / "kepla-migrator";
      fs::copy_file(KEPLA_MIGRATOR_PATH, inside);
      code = RunMigrator(home, {}, {"1", ""}, inside.string()).exitCode;
      break;
    }
    case Case::NumberReusedBeforeTheQuit: {
      const fs::path other = fakebundle::Install(apps, FAKE_KEPLA_PATH, {"Other.app", "Oth1", "APPL", "Kepla"});
      code = pidns::Run([&] {
        const pid_t found = pidns::Start(FakeProgram(bundle), FakeOptions(home)).pid;
        if (fakebundle::WaitForRecords(home.Record(), 1).size() != 1) return kNotArranged;
        pidns::Started migrator = pidns::Start(KEPLA_MIGRATOR_PATH, MigratorOptions(home));
        // The confirmation is on screen: the search is over and the application found.
        if (!WaitFor([&] { return Has(ReadFile(home.Root() / "out.txt"), "Your choice"); }, 30)) return kNotArranged;
        ::kill(found, SIGKILL);
        ::waitpid(found, nullptr, 0);
        if (!pidns::NextPidWillBe(found)) return kNotArranged;
        if (pidns::Start(FakeProgram(other), FakeOptions(home)).pid != found) return kNotArranged;
        if (fakebundle::WaitForRecords(home.Record(), 2).size() != 2) return kNotArranged;
        migrator.Answer({"1", ""});
        const int result = migrator.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return result;
      });
      break;
    }
  }
  ASSERT_NE(code, kNotArranged);
  const Result run = Collect(home, code);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, kNotFound)) << run.out;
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
  if (!Privileged()) GTEST_SKIP() << "needs root for a PID namespace";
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
  const fs::path facts = home.Root() / "relaunched-status.txt";

  const int code = pidns::Run([&] {
    pidns::Start(FakeProgram(bundle), FakeOptions(home));
    if (fakebundle::WaitForRecords(home.Record(), 1).size() != 1) return kNotArranged;
    pidns::Started migrator = pidns::Start(KEPLA_MIGRATOR_PATH, MigratorOptions(home));
    migrator.Answer(kImportAnswers);
    // A new side file means the import's transaction is under way and has files to discard.
    const bool inside = WaitFor([&] { return SideFiles(home) != sideFilesBefore; }, 60);
    int status = 0;
    if (!inside || ::waitpid(migrator.pid, &status, WNOHANG) != 0) return kNotArranged;
    ::kill(migrator.pid, signal);
    const int result = migrator.Wait();
    const auto records = fakebundle::WaitForRecords(home.Record(), 3);
    if (records.size() >= 3) {
      std::ifstream status_in("/proc/" + std::to_string(fakebundle::PidOf(records[2])) + "/status");
      std::ofstream out(facts);
      for (std::string line; std::getline(status_in, line);) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) out << line << "\n";
      }
    }
    return result;
  });
  ASSERT_NE(code, kNotArranged) << "the signal did not fall inside the import";
  const Result run = Collect(home, code);
  EXPECT_EQ(run.exitCode, 128 + signal) << run.out << run.err;
  EXPECT_TRUE(SameStore(before, DumpStore(home)));
  EXPECT_TRUE(UnnamedFiles(home).empty());
  EXPECT_EQ(SideFiles(home), sideFilesBefore);
  EXPECT_FALSE(Has(run.out, kSuccess)) << run.out;
  EXPECT_FALSE(Has(run.out, kFailure)) << run.out;

  const auto records = fakebundle::Records(home.Record());
  ASSERT_EQ(records.size(), 3u) << "the main application was not started again";
  EXPECT_EQ(records[1].rfind("term ", 0), 0u);
  EXPECT_EQ(records[2].rfind("start ", 0), 0u);
  // Default dispositions and an open mask for the ordinary signals (32 and up are the C library's own).
  std::ifstream status(facts);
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

// ---- what goes to the Trash ----

TEST(OldDatabaseToTheTrash, FolderGoesOnlyWhenItHoldsNothingButTheDatabase) {
  if (!Privileged()) GTEST_SKIP() << "needs root for a PID namespace";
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
