// The demo script with piped answers, beside a running look-alike of the main application
// that the demo must neither quit nor start again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeBundle.h"
#include "support/MigratorRunner.h"
#include "support/Output.h"

namespace {

namespace fs = std::filesystem;
using e2e::Result;
using e2e::ScratchHome;
using testsupport::Has;

const std::string kDemo = std::string(SOURCE_DIR) + "/scripts/demo.sh";

// An unshare that cannot make namespaces, as on a system without user namespaces.
fs::path RefusingUnshare(const ScratchHome& home) {
  const fs::path folder = home.Root() / "refusing-bin";
  fs::create_directories(folder);
  const fs::path program = folder / "unshare";
  std::ofstream(program) << "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n";
  fs::permissions(program, fs::perms::owner_all);
  return folder;
}

TEST(Demo, LeavesTheUsersRunningApplicationAlone) {
  struct Case {
    const char* name;
    bool namespaceRefused;
  };
  for (const Case& c : {Case{"namespace made", false}, Case{"namespace refused", true}}) {
    ScratchHome home(std::string("demo-") + (c.namespaceRefused ? "refused" : "made"));
    // The look-alike runs beside the demo in the home's sandbox, as the user's own would.
    const fs::path bundle = fakebundle::Install(home.Root() / "Applications", FAKE_KEPLA_PATH);
    testsupport::Process fake(home, (bundle / "Contents" / "MacOS" / "Kepla").string(), {}, testsupport::Launch());
    const std::vector<std::string> started = fakebundle::WaitForRecords(home.Record(), 1);
    ASSERT_EQ(started.size(), 1u) << c.name;

    std::vector<std::string> command{"TMPDIR=" + home.Temp().string(), "KEPLA_BUILD_DIR=" + std::string(BINARY_DIR)};
    if (c.namespaceRefused) command.push_back("PATH=" + RefusingUnshare(home).string() + ":" + std::getenv("PATH"));
    command.insert(command.end(), {"bash", kDemo});
    // Proceed, OK on the list of new sets, keep the old database.
    const Result run = e2e::Process(home, "/usr/bin/env", command, {"1", "", "2"}).Finish();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrong restart to show

    EXPECT_EQ(fakebundle::Records(home.Record()), started) << c.name << ": the look-alike was quit or started";
    EXPECT_FALSE(fake.Ended()) << c.name << ": the look-alike was quit";
    if (c.namespaceRefused) {
      EXPECT_EQ(run.exitCode, 1) << c.name << run.err;
      EXPECT_TRUE(Has(run.err, "PID namespace of its own")) << c.name << run.err;
      EXPECT_TRUE(Has(run.err, "Operation not permitted")) << c.name << run.err;
      EXPECT_FALSE(Has(run.out, "[Note]")) << c.name << ": the migrator ran\n" << run.out;
    } else {
      EXPECT_EQ(run.exitCode, 0) << c.name << run.out << run.err;
      EXPECT_TRUE(Has(run.out, "runs in a PID namespace of its own")) << c.name << run.out;
      EXPECT_TRUE(Has(run.out, "[Note] Kepla 4 to Kepla 5 Migration\n")) << c.name << run.out;
      EXPECT_FALSE(Has(run.out, "will be quit briefly")) << c.name << run.out;
      EXPECT_TRUE(Has(run.out, " (from Kepla 4)")) << c.name << run.out;
    }
  }
}

// On a desktop (a display, input from a pipe) the demo still takes piped answers: it asks on
// the terminal unless told --windows.
TEST(Demo, TakesPipedAnswersOnADesktop) {
  if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  ScratchHome home("demo-desktop");
  // xvfb-run stops its server without waiting for it; the wait lets it remove its lock file.
  const std::string session =
      "xvfb-run -a timeout 60 \"$@\"; status=$?; n=0; "
      "while pgrep -x Xvfb >/dev/null && [ $n -lt 100 ]; do n=$((n + 1)); sleep 0.05; done; exit $status";
  const Result run = e2e::Process(home, "/usr/bin/env",
                                  {"TMPDIR=" + home.Temp().string(), "KEPLA_BUILD_DIR=" + std::string(BINARY_DIR), "sh",
                                   "-c", session, "sh", "bash", kDemo},
                                  {"1", "", "2"})
                         .Finish();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "[Note] Kepla 4 to Kepla 5 Migration\n")) << run.out;
  EXPECT_TRUE(Has(run.out, " (from Kepla 4)")) << run.out;
}

}  // namespace
