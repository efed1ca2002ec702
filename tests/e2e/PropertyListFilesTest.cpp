// The real kepla-migrator against property lists nested far too deeply: the
// main application's preference file after an import, and the Info.plist of a
// running bundle at start. Each run is in its home's own PID namespace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/DeepPlist.h"
#include "support/FakeBundle.h"
#include "support/MigratorRunner.h"
#include "support/Output.h"

namespace {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;

using testsupport::kSuccess;
const std::string kNoDatabase = "There appears to be no Kepla 4 database, neither in the Preferences nor in the Trash folder.";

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
  EXPECT_TRUE(Has(run.err, "Could not update preferences")) << run.err;
  EXPECT_EQ(e2e::ReadFile(prefs), deep);
}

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
