// The application's process search and the item for a bundle's POSIX path.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "support/FakeBundle.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

// Passed to posix_spawn so that the child inherits the record variable set below.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Opens the protected operations to the test.
class TestApp : public App {
 public:
  using App::FindProcess;
  using App::GetFolderItemFromPOSIXPath;
};

TEST(AppFindProcess, ExactCreatorAndTypeOfARunningBundle) {
  const testsupport::ScratchDir scratch("app-find");
  const fs::path dir = scratch.Path();
  const fs::path record = dir / "record.txt";
  const testsupport::ScopedEnv recordTo("FAKE_KEPLA_RECORD", record.string());
  // Codes of its own, so no other test's main application is taken for it.
  const fs::path bundle = fakebundle::Install(dir, FAKE_KEPLA_PATH, {"Finder Test.app", "Fnd1", "APPL", "Kepla"});
  std::string program = (bundle / "Contents" / "MacOS" / "Kepla").string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Waits for the child's first record, so the bundle is running before it is searched for.
  fakebundle::WaitForRecords(record, 1);

  TestApp app;
  struct Case {
    const char* creator;
    const char* type;
    bool found;
  };
  // Only an exact, case-sensitive match of both four-character codes finds the process; a
  // lower-case code, a trailing space or an empty code finds nothing.
  const Case cases[] = {
      {"Fnd1", "APPL", true},  {"fnd1", "APPL", false}, {"Fnd1", "appl", false},
      {"Fnd1", "APPL ", false}, {"Fnd1", "", false},     {"", "APPL", false},
  };
  for (const auto& c : cases) {
    auto process = app.FindProcess(c.creator, c.type);
    EXPECT_EQ(process != nullptr, c.found) << c.creator << "/" << c.type;
    // A found process must be the spawned child, identified by both its pid and its bundle path.
    if (process && c.found) {
      EXPECT_EQ(process->ProcessID(), pid);
      EXPECT_EQ(process->BundlePath(), bundle);
    }
  }

  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

TEST(AppFolderItemFromPOSIXPath, GoesThroughAFileURL) {
  TestApp app;
  // Covers a space, a percent sign, non-ASCII UTF-8 bytes and a trailing slash, all of which must
  // survive the trip through a file URL.
  for (const std::string path : {"/Applications/Kepla.app", "/tmp/with space/100% sure/Caf\xC3\xA9.app",
                                 "/Applications/Kepla.app/"}) {
    FolderItemPtr item = app.GetFolderItemFromPOSIXPath(path);
    ASSERT_NE(item, nullptr) << path;
    std::string expected = path;
    // The item's path drops a trailing slash, so the expected path does too; a bare "/" is kept.
    if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(item->NativePath(), expected);
    EXPECT_EQ(item->Name(), fs::path(expected).filename().string());
  }
}

}  // namespace
