// Processes over /proc with bundle codes, quitting by SIGTERM and launching a bundle detached.
#include <gtest/gtest.h>

#include <plist/plist.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process/Process.h"
#include "platform/runtime/RuntimeException.h"
#include "support/DeepPlist.h"
#include "support/FakeBundle.h"
#include "support/ScratchDir.h"

// Declared so that posix_spawn hands the children this process's environment, which includes the
// FAKE_KEPLA_RECORD path that SetUp exports.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Not the main application's codes, so a migrator running beside these tests never takes it for Kepla.
fakebundle::Options TestBundle(const char* name = "Kepla.app", const char* executable = "Kepla") {
  // ReadsXmlAndBinaryInfoPlists shows that the second and third values come back from
  // ReadBundleInfo as Signature and PackageType, and the fourth as Executable.
  return {name, "Tst1", "APPL", executable};
}

// Each test gets its own scratch folder and record file. Fake bundle processes reach the record
// through the environment, and TearDown hands the same record to StopAll.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.Path();
    record_ = dir_ / "record.txt";
    ::setenv("FAKE_KEPLA_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    // This runs before the variable is unset, so it still works when a test fails between a spawn
    // and its own kill.
    fakebundle::StopAll(record_);
    ::unsetenv("FAKE_KEPLA_RECORD");
  }

  // Starts the bundle's executable as our own child.
  pid_t Spawn(const fs::path& bundle) {
    // The executable name is fixed here, so Spawn only suits bundles installed with the default
    // "Kepla" executable.
    std::string program = (bundle / "Contents" / "MacOS" / "Kepla").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // This blocks until the child writes its first record line, so the /proc walk that follows
    // finds it already running.
    fakebundle::WaitForRecords(record_, 1);
    return pid;
  }

  testsupport::ScratchDir scratch_{"proc"};
  fs::path dir_;
  fs::path record_;
};

TEST(BundleOfExecutable, OnlyContentsMacOSInsideAnAppFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Apps/Kepla.app/Contents/MacOS/Kepla", "/Apps/Kepla.app"},
      {"/Apps/Kepla.app/Contents/MacOS/Kepla (deleted)", "/Apps/Kepla.app"},
      {"/Apps/Kepla/Contents/MacOS/Kepla", ""},
      {"/Apps/Kepla.app/Contents/Kepla", ""},
      {"/Apps/Kepla.app/MacOS/Kepla", ""},
      {"/usr/bin/sleep", ""},
      {"/.app/Contents/MacOS/x", ""},
  };
  for (const auto& [exe, bundle] : cases) EXPECT_EQ(BundleOfExecutable(exe), fs::path(bundle)) << exe;
}

TEST_F(ProcessTest, ReadsXmlAndBinaryInfoPlists) {
  const fs::path xml = fakebundle::Install(dir_, FAKE_KEPLA_PATH, TestBundle());
  BundleInfo info;
  ASSERT_TRUE(ReadBundleInfo(xml, info));
  EXPECT_EQ(info.Signature, "Tst1");
  EXPECT_EQ(info.PackageType, "APPL");
  EXPECT_EQ(info.Executable, "Kepla");

  const fs::path binary = dir_ / "Binary.app";
  fs::create_directories(binary / "Contents");
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleSignature", plist_new_string("Bnry"));
  // A value of the wrong plist type reads as an empty field rather than as a failure, so
  // ReadBundleInfo still returns true.
  plist_dict_set_item(root, "CFBundlePackageType", plist_new_bool(1));  // not a string: empty
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  // The same dictionary is written in binary form, so both plist encodings must be readable.
  std::ofstream(binary / "Contents" / "Info.plist", std::ios::binary).write(bytes, length);
  plist_to_bin_free(bytes);
  plist_free(root);
  BundleInfo other;
  ASSERT_TRUE(ReadBundleInfo(binary, other));
  EXPECT_EQ(other.Signature, "Bnry");
  EXPECT_EQ(other.PackageType, "");
  EXPECT_EQ(other.Executable, "");

  const fs::path broken = dir_ / "Broken.app";
  fs::create_directories(broken / "Contents");
  std::ofstream(broken / "Contents" / "Info.plist") << "not a property list";
  EXPECT_FALSE(ReadBundleInfo(broken, other));
  EXPECT_FALSE(ReadBundleInfo(dir_ / "Missing.app", other));
}

// An Info.plist that would crash the parser, or a FIFO in its place, makes no bundle.
TEST_F(ProcessTest, DeepOrNonRegularInfoPlistIsNoBundle) {
  // An empty byte string selects the FIFO branch below. The others nest 40000 levels deep in XML
  // and in binary form.
  const std::pair<const char*, std::string> cases[] = {
      {"DeepXml.app", deepplist::Xml(40000)},
      {"DeepBinary.app", deepplist::Binary(40000)},
      {"Fifo.app", ""},
  };
  for (const auto& [name, bytes] : cases) {
    const fs::path plist = dir_ / name / "Contents" / "Info.plist";
    fs::create_directories(plist.parent_path());
    if (bytes.empty()) {
      // A FIFO opened for reading would block with no writer, so ReadBundleInfo has to reject a
      // file that is not regular rather than wait on it.
      ASSERT_EQ(::mkfifo(plist.c_str(), 0600), 0);
    } else {
      std::ofstream(plist, std::ios::binary) << bytes;
    }
    BundleInfo info;
    EXPECT_FALSE(ReadBundleInfo(dir_ / name, info)) << name;
  }
}

TEST_F(ProcessTest, FindsABundledProcessWithItsCodesAndQuitsIt) {
  const fs::path bundle = fakebundle::Install(dir_, FAKE_KEPLA_PATH, TestBundle());
  const pid_t pid = Spawn(bundle);

  ProcessMBS walker;
  bool found = false;
  // The walk starts with GetFirstProcess and then advances with GetNextProcess until it returns
  // false. The accessors describe whichever process the walk is on.
  for (bool more = walker.GetFirstProcess(); more; more = walker.GetNextProcess()) {
    if (walker.ProcessID() != pid) continue;
    found = true;
    EXPECT_EQ(walker.MacCreator(), "Tst1");
    EXPECT_EQ(walker.MacType(), "APPL");
    EXPECT_EQ(walker.BundlePath(), bundle);
    CFDictionaryMBSPtr info = walker.ProcessInformationCFDictionary();
    ASSERT_NE(info, nullptr);
    auto path = std::dynamic_pointer_cast<CFStringMBS>(info->Value(NewCFStringMBS("BundlePath")));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->Text(), bundle.string());
    EXPECT_EQ(info->Value(NewCFStringMBS("Other")), nullptr);
    // A null key throws instead of returning null, unlike a key that is simply absent.
    EXPECT_THROW(info->Value(nullptr), NilObjectException);
    // On success QuitProcess returns 0. The child records "term" and exits on its own, which the
    // waitpid and record checks below confirm.
    EXPECT_EQ(walker.QuitProcess(), 0);
    break;
  }
  EXPECT_TRUE(found);

  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(fakebundle::Records(record_),
            (std::vector<std::string>{"start " + std::to_string(pid), "term " + std::to_string(pid)}));
}

TEST_F(ProcessTest, ProcessOutsideABundleHasNoCodesAndOurOwnIsNeverListed) {
  std::string program = "/bin/sleep";
  std::string seconds = "30";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  ProcessMBS walker;
  bool found = false;
  ASSERT_TRUE(walker.GetFirstProcess());
  do {
    // This check runs at every step, not only at the child, so the test process must never appear
    // anywhere in the walk.
    EXPECT_NE(walker.ProcessID(), ::getpid());
    if (walker.ProcessID() != child) continue;
    found = true;
    EXPECT_EQ(walker.MacCreator(), "");
    EXPECT_EQ(walker.MacType(), "");
    EXPECT_TRUE(walker.BundlePath().empty());
    ASSERT_NE(walker.ProcessInformationCFDictionary(), nullptr);
    // A process outside a bundle still has a dictionary, but the dictionary has no BundlePath key.
    EXPECT_EQ(walker.ProcessInformationCFDictionary()->Value(NewCFStringMBS("BundlePath")), nullptr);
  } while (walker.GetNextProcess());
  EXPECT_TRUE(found) << "child not listed";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(ProcessTest, LaunchesABundleInItsOwnSession) {
  const fs::path bundle = fakebundle::Install(dir_, FAKE_KEPLA_PATH, TestBundle());
  ASSERT_TRUE(LaunchBundle(FolderItem(bundle), false));
  // LaunchBundle reports only success, so the child's pid comes from its "start" record line.
  const auto records = fakebundle::WaitForRecords(record_, 1);
  ASSERT_EQ(records.size(), 1u);
  const pid_t pid = fakebundle::PidOf(records[0]);
  // A session id equal to the pid means the child leads its own session.
  EXPECT_EQ(::getsid(pid), pid);
  std::error_code ec;
  // The launched process's stdin must point to /dev/null.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", ec), fs::path("/dev/null"));
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(ProcessTest, LaunchRefusesBundlesWithoutAUsableExecutable) {
  struct Case {
    const char* name;
    fakebundle::Options options;
    bool removeExecutable;
  };
  const Case cases[] = {
      {"executable missing", TestBundle("Gone.app"), true},
      {"executable name leaves the bundle", TestBundle("Escape.app", "../../../Escape"), false},
  };
  for (const auto& c : cases) {
    fs::path bundle = fakebundle::Install(dir_, FAKE_KEPLA_PATH, c.options);
    if (c.removeExecutable) fs::remove(bundle / "Contents" / "MacOS" / c.options.executable);
    EXPECT_FALSE(LaunchBundle(FolderItem(bundle), false)) << c.name;
  }
  EXPECT_FALSE(LaunchBundle(FolderItem(dir_ / "Nowhere.app"), false));
  // An empty record proves that none of the refused launches started anything.
  EXPECT_TRUE(fakebundle::Records(record_).empty());
}

}  // namespace
