// The real kepla-migrator against preference files it cannot read or write (nested
// far too deeply, on a full file system) and the Info.plist of a running bundle
// at start. Each run is in its home's own PID namespace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/DeepPlist.h"
#include "support/FakeBundle.h"
#include "support/MigratorRunner.h"
#include "support/Mounts.h"
#include "support/Output.h"
#include "support/Query.h"
#include "support/Stores.h"

namespace {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;

using testsupport::kSuccess;
const std::string kNoDatabase = "There appears to be no Kepla 4 database, neither in the Preferences nor in the Trash folder.";
const std::string kNotRecorded = "The import could not be recorded. Maybe the disk is full.";
const std::string kTrashOffer = "Delete old database";
const std::string kFirstOffer = "This program adds all clipping sets from Kepla 4 to Kepla 5's sets.";

using testsupport::Has;

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The import commits, the success dialog shows, and the preference file that
// cannot be read safely is neither read nor overwritten.
TEST(PropertyListFiles, DeepPreferenceFileAfterTheImport) {
  ScratchHome home("deep-prefs");
  ASSERT_EQ(std::system((std::string("'") + MAKE_V4_SAMPLE_PATH + "' --folder '" + home.Config().string() +
                         "' --sets 2 >/dev/null").c_str()),
            0);
  const fs::path prefs = home.Config() / "com.tumblewick.Kepla.plist";
  const std::string deep = deepplist::Xml(40000);
  WriteFile(prefs, deep);

  const Result run = e2e::Run(home, {}, {"1", "", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
  EXPECT_TRUE(Has(run.out, kNotRecorded)) << run.out;
  EXPECT_TRUE(Has(run.err, "Could not update preferences")) << run.err;
  EXPECT_EQ(e2e::ReadFile(prefs), deep);
}

// A preference that cannot be recorded after the import: the user is told that the clippings
// are in the store and that the import will be offered again, the old database stays where it
// is, and the next run offers the import as a first one.
struct UnrecordedCase {
  const char* name;
  // Puts a sample in the home's Preferences folder and makes the main application's
  // preference file unwritable; empty when done, else why the case cannot run here.
  std::string (*prepare)(const ScratchHome& home);
};

void PrintTo(const UnrecordedCase& row, std::ostream* os) { *os << row.name; }

// The sample made in the home's sandbox, where a file system mounted there is seen.
std::string SampleInSandbox(const ScratchHome& home, const std::string& then) {
  const Result made = testsupport::InSandbox(
      home, {"-c", "\"$0\" --folder \"$1\" --sets 2 >/dev/null && " + then, MAKE_V4_SAMPLE_PATH,
             home.Config().string()});
  return made.exitCode == 0 ? "" : "the sample could not be made: " + made.err;
}

const UnrecordedCase kUnrecorded[] = {
    {"FullFileSystem",
     [](const ScratchHome& home) -> std::string {
       const std::string refused = testsupport::MountTmpfs(home, home.Config(), "2m");
       if (!refused.empty()) return "SKIP cannot mount a tmpfs in the sandbox: " + refused;
       // Whatever room is left after the sample goes to a file that fills it.
       return SampleInSandbox(home, "{ cat /dev/zero > \"$1/filler\"; } 2>/dev/null; test -s \"$1/filler\"");
     }},
    {"FolderAtItsName",
     [](const ScratchHome& home) -> std::string {
       fs::create_directories(home.Config() / "com.tumblewick.Kepla.plist");
       return SampleInSandbox(home, "true");
     }},
};

class UnrecordedImport : public ::testing::TestWithParam<UnrecordedCase> {};

TEST_P(UnrecordedImport, IsSaidSoAndTheOldDatabaseStays) {
  ScratchHome home(std::string("unrecorded-") + GetParam().name);
  const std::string prepared = GetParam().prepare(home);
  if (prepared.rfind("SKIP ", 0) == 0) GTEST_SKIP() << prepared.substr(5);
  ASSERT_EQ(prepared, "");

  // Proceed, OK on the list of sets, then whatever comes next.
  const Result run = e2e::Run(home, {}, {"1", "", ""});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kSuccess)) << run.out;
  EXPECT_TRUE(Has(run.out, kNotRecorded)) << run.out;
  EXPECT_TRUE(Has(run.err, "Could not update preferences")) << run.err;
  EXPECT_FALSE(Has(run.out, kTrashOffer)) << run.out;
  EXPECT_EQ(testsupport::Query(home.Store(), "SELECT count(*) FROM clippingSetTable"), std::vector<std::string>{"2"});
  const Result kept = testsupport::InSandbox(home, {"-c", "test -f \"$0/Clippings Database\"", home.OldFolder().string()});
  EXPECT_EQ(kept.exitCode, 0) << "the old database is gone from its folder";
  EXPECT_FALSE(fs::exists(home.Trash() / "files" / "Kepla Clippings.clipdb"));

  const Result next = e2e::Run(home, {}, {"2"});
  EXPECT_TRUE(Has(next.out, kFirstOffer)) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Preferences, UnrecordedImport, ::testing::ValuesIn(kUnrecorded),
                         [](const auto& row) { return std::string(row.param.name); });

// A running program whose bundle's Info.plist nests 200,000 arrays (3 MB) is not
// the main application: the migrator starts normally and leaves it alone.
TEST(PropertyListFiles, DeepInfoPlistOfARunningBundleAtStart) {
  ScratchHome home("deep-info");
  const fs::path bundle = fakebundle::Install(home.Root() / "Applications", FAKE_KEPLA_PATH);
  WriteFile(bundle / "Contents" / "Info.plist", deepplist::Xml(200000));
  // The stand-in and the migrator share the home's sandbox; the migrator starts
  // once the stand-in has recorded its start, and the stand-in ends with the home.
  const std::string script =
      "\"$1\" </dev/null >/dev/null 2>&1 & "
      "for i in $(seq 100); do [ -s \"$FAKE_KEPLA_RECORD\" ] && break; sleep 0.05; done; "
      "\"$2\"";
  const Result run = e2e::Process(home, "/bin/sh",
                                  {"-c", script, "sh", (bundle / "Contents" / "MacOS" / "Kepla").string(),
                                   KEPLA_MIGRATOR_PATH},
                                  {""})
                         .Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, kNoDatabase)) << run.out;
  const auto records = fakebundle::Records(home.Record());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rfind("start ", 0), 0u);
}

}  // namespace
