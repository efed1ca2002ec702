// Boolean preferences: domains, synchronization, failures, and a second
// process reading what this one wrote (and the other way round).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/PreferencesManager.h"
#include "platform/runtime/RuntimeException.h"
#include "support/CapturingLogSink.h"
#include "support/Guards.h"
#include "support/ScopedEnv.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using v4fixture::ReadAll;
using v4fixture::WriteAll;

constexpr const char* kMain = "com.tumblewick.Kepla";
constexpr const char* kKey = "Did import v4 db";

// Started with KEPLA_PREFS_PROBE set, this program reads or writes one
// preference and exits before any test runs: the second process.
class Probe : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* mode = std::getenv("KEPLA_PREFS_PROBE");
    if (!mode) return;
    const std::string key = std::getenv("KEPLA_PREFS_KEY");
    const std::string domain = std::getenv("KEPLA_PREFS_DOMAIN");
    PreferencesManager::Initialize();
    int code = 0;
    if (std::string(mode) == "write") {
      if (!PreferencesManager::WriteBoolean(key, std::string(std::getenv("KEPLA_PREFS_VALUE")) == "true", domain)) code = 13;
    } else if (!PreferencesManager::DoesItemExist(key, domain)) {
      code = 12;
    } else {
      code = PreferencesManager::BooleanValue(key, false, domain) ? 11 : 10;
    }
    PreferencesManager::Finalize();
    std::_Exit(code);
  }
};
[[maybe_unused]] ::testing::Environment* const kProbe = ::testing::AddGlobalTestEnvironment(new Probe);

// Runs this program as the probe; returns its exit code.
int RunProbe(const std::string& mode, const std::string& key, const std::string& domain, const std::string& value = "") {
  const pid_t child = fork();
  if (child == 0) {
    setenv("KEPLA_PREFS_PROBE", mode.c_str(), 1);
    setenv("KEPLA_PREFS_KEY", key.c_str(), 1);
    setenv("KEPLA_PREFS_DOMAIN", domain.c_str(), 1);
    setenv("KEPLA_PREFS_VALUE", value.c_str(), 1);
    // The environment is set up only when some test is to run.
    execl("/proc/self/exe", "probe", "--gtest_filter=PreferencesManagerTest.*", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts synchronizations and can make them fail.
class CountingPreferences : public CFPreferencesMBS {
 public:
  bool AppSynchronize(const CFStringMBSPtr& applicationID) override {
    ++syncs;
    const bool done = CFPreferencesMBS::AppSynchronize(applicationID);
    return failSync ? false : done;
  }
  int syncs = 0;
  bool failSync = false;
};

class PreferencesManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string()); }
  fs::path DomainFile(const std::string& domain) const { return dir_ / "config" / (domain + ".plist"); }
  // Swaps in a counting service after Initialize.
  std::shared_ptr<CountingPreferences> Counting() {
    auto counting = std::make_shared<CountingPreferences>();
    PreferencesManager::gPreferences = counting;
    return counting;
  }

  v4fixture::ScratchDir dir_{"prefs"};
  testsupport::ScopedEnv env_;
  CapturingLogSink log_;
  // Whatever service a test started or swapped in goes with the test.
  testsupport::ScopedValue<CFPreferencesMBSPtr> service_{PreferencesManager::gPreferences, nullptr};
};

TEST_F(PreferencesManagerTest, WrittenValuesReadBackInTheirOwnDomain) {
  PreferencesManager::Initialize();
  ASSERT_NE(PreferencesManager::KeplaApplicationID, nullptr);
  EXPECT_EQ(PreferencesManager::KeplaApplicationID->Text(), "com.tumblewick.KeplaMigrator");
  EXPECT_FALSE(PreferencesManager::BooleanValue(kKey, false, kMain));
  EXPECT_TRUE(PreferencesManager::BooleanValue(kKey, true, kMain));

  EXPECT_TRUE(PreferencesManager::WriteBoolean(kKey, true, kMain));
  EXPECT_TRUE(PreferencesManager::WriteBoolean("Own Flag", false, ""));
  EXPECT_TRUE(PreferencesManager::BooleanValue(kKey, false, kMain));
  EXPECT_FALSE(PreferencesManager::BooleanValue(kKey, false, ""));  // not in the program's own domain
  EXPECT_FALSE(PreferencesManager::BooleanValue("Own Flag", true, ""));
  EXPECT_TRUE(PreferencesManager::BooleanValue("Own Flag", true, kMain));
  EXPECT_NE(ReadAll(DomainFile(kMain)).find("<key>Did import v4 db</key>"), std::string::npos);
  EXPECT_NE(ReadAll(DomainFile("com.tumblewick.KeplaMigrator")).find("<key>Own Flag</key>"), std::string::npos);
  EXPECT_TRUE(log_.debug.empty());
}

TEST_F(PreferencesManagerTest, ASecondProcessReadsWhatWasWrittenAndTheOtherWayRound) {
  EXPECT_EQ(RunProbe("read", kKey, kMain), 12);
  PreferencesManager::Initialize();
  EXPECT_TRUE(PreferencesManager::WriteBoolean(kKey, true, kMain));
  EXPECT_EQ(RunProbe("read", kKey, kMain), 11);
  PreferencesManager::Finalize();

  ASSERT_EQ(RunProbe("write", kKey, kMain, "false"), 0);
  ASSERT_EQ(RunProbe("write", "Other", kMain, "true"), 0);
  PreferencesManager::Initialize();
  EXPECT_FALSE(PreferencesManager::BooleanValue(kKey, true, kMain));
  EXPECT_TRUE(PreferencesManager::BooleanValue("Other", false, kMain));
}

TEST_F(PreferencesManagerTest, SynchronizesOnlyWhenThereIsAValueToRead) {
  PreferencesManager::Initialize();
  auto counting = Counting();
  EXPECT_TRUE(PreferencesManager::BooleanValue("Never Written", true, kMain));
  EXPECT_EQ(counting->syncs, 0);
  EXPECT_TRUE(PreferencesManager::WriteBoolean(kKey, true, kMain));
  EXPECT_EQ(counting->syncs, 1);
  EXPECT_TRUE(PreferencesManager::BooleanValue(kKey, false, kMain));
  EXPECT_EQ(counting->syncs, 2);

  // Finalize synchronizes the program's own domain once; a second call does nothing.
  PreferencesManager::Finalize();
  PreferencesManager::Finalize();
  EXPECT_EQ(counting->syncs, 3);
  EXPECT_EQ(PreferencesManager::gPreferences, nullptr);
  EXPECT_NE(PreferencesManager::KeplaApplicationID, nullptr);
}

TEST_F(PreferencesManagerTest, ReadFailuresLeaveTheValueAlone) {
  fs::create_directories(dir_ / "config");
  WriteAll(DomainFile(kMain),
           "<plist version=\"1.0\"><dict><key>Text</key><string>yes</string>"
           "<key>Number</key><integer>1</integer></dict></plist>");
  PreferencesManager::Initialize();
  bool value = true;
  EXPECT_THROW(PreferencesManager::ReadBoolean("Missing", value, kMain), NilObjectException);
  EXPECT_TRUE(value);
  try {
    PreferencesManager::ReadBoolean("Text", value, kMain);
    FAIL() << "a text read as a Boolean";
  } catch (const IllegalCastException& e) {
    EXPECT_EQ(e.Message, "The preference \"Text\" holds a string, not a Boolean");
  }
  EXPECT_TRUE(value);
  try {
    PreferencesManager::BooleanValue("Number", false, kMain);
    FAIL() << "a number read as a Boolean";
  } catch (const IllegalCastException& e) {
    // The message reaches the crash dialog and the crash log, so it reads as English.
    EXPECT_EQ(e.Message, "The preference \"Number\" holds an integer, not a Boolean");
  }

  PreferencesManager::Finalize();
  EXPECT_THROW((void)PreferencesManager::WriteBoolean(kKey, true, kMain), NilObjectException);
  EXPECT_THROW(PreferencesManager::ReadBoolean(kKey, value, kMain), NilObjectException);
  EXPECT_THROW(PreferencesManager::DoesItemExist(kKey, kMain), NilObjectException);
}

TEST_F(PreferencesManagerTest, FailedSynchronizationsAreLoggedAndAWriteSaysSo) {
  // The Preferences folder is a file: nothing can be written there.
  WriteAll(dir_ / "config", "in the way");
  PreferencesManager::Initialize();
  EXPECT_FALSE(PreferencesManager::WriteBoolean(kKey, true, kMain));
  // The value was handed to the service all the same.
  bool value = false;
  PreferencesManager::ReadBoolean(kKey, value, kMain);
  EXPECT_TRUE(value);
  EXPECT_EQ(log_.debug, (std::vector<std::string>{"Could not update preferences", "Could not read from preferences"}));
  EXPECT_EQ(ReadAll(dir_ / "config"), "in the way");
  PreferencesManager::Finalize();

  // The program's own domain cannot be read at start, nor synchronized at the end.
  log_.debug.clear();
  fs::remove(dir_ / "config");
  fs::create_directories(dir_ / "config");
  WriteAll(DomainFile("com.tumblewick.KeplaMigrator"), "not a property list");
  PreferencesManager::Initialize();
  EXPECT_EQ(log_.debug, (std::vector<std::string>{"Could not sync preferences"}));
  Counting()->failSync = true;
  PreferencesManager::Finalize();
  EXPECT_EQ(log_.debug, (std::vector<std::string>{"Could not sync preferences", "Could not sync preferences"}));
  EXPECT_EQ(PreferencesManager::gPreferences, nullptr);
}

}  // namespace
