// A power cut right after a successful run, on a home on one ext4, on a home whose store
// folder is a file system of its own, and on a btrfs home: the file systems are mounted
// again. What the run recorded must then hold: the preference says imported, so the store
// holds every row of the import and every side file they name, whole; the old database,
// once in the Trash, is there with its record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/codec/Codec.h"
#include "support/FaultSupport.h"
#include "support/Mounts.h"
#include "support/Query.h"
#include "support/Stores.h"

namespace {

using namespace faults;
using testsupport::InSandbox;

// The file system's shutdown request (as ext4 and others take it), and its flag that drops
// what the log has not written yet.
constexpr unsigned long kShutdown = _IOR('X', 125, uint32_t);
constexpr uint32_t kShutdownWithoutLogFlush = 2;

// First line of a command's standard output; empty when it fails.
std::string FirstLine(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[256] = "";
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  if (!read || status != 0) return "";
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A loop device over an image file, detached when it goes: unmounted by then, it is free at
// once; still mounted in a sandbox, it is freed when that mount goes with the sandbox.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& image)
      : name_(FirstLine("losetup -f --show '" + image.string() + "' 2>/dev/null")) {}
  ~LoopDevice() {
    if (!name_.empty()) (void)std::system(("losetup -d '" + name_ + "' 2>/dev/null").c_str());
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  // Empty when no loop device could be had.
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Shuts the file system mounted on folder in the home's sandbox down without flushing its
// log; empty when done, else why not.
std::string ShutDownWithoutLogFlush(const ScratchHome& home, const fs::path& folder) {
  return testsupport::RunInSandboxNamespaces(home, [&folder] {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    uint32_t flags = kShutdownWithoutLogFlush;
    return fd >= 0 && ::ioctl(fd, kShutdown, &flags) == 0 ? 0 : errno;
  });
}

struct SideFileRow {
  std::string name;
  std::string md5;  // the_data_MD5 as stored: Base64 of the digest
};

// The flavor rows of the store that name a side file; none when the store cannot be read.
std::vector<SideFileRow> SideFileRows(const fs::path& store) {
  std::vector<SideFileRow> rows;
  try {
    testsupport::SQLiteFile(store, testsupport::Access::kReadWrite)
        .Run("SELECT the_data_filename, the_data_MD5 FROM clippingFlavorTable "
             "WHERE the_data_filename <> '' ORDER BY ID",
             {}, [&](const PreparedStatement& row) {
               rows.push_back({row.Column(0).AsText(), row.Column(1).AsText()});
               return true;
             });
  } catch (const SQLiteError&) {
  }
  return rows;
}

// Three sets with a good share of large flavors.
const std::vector<std::string> kSample = {"--sets", "3", "--clippings", "12", "--large-share", "0.3", "--seed", "22"};

// Proceed, OK on the list of sets, Move to Trash, Quit.
const std::vector<std::string> kTrashAnswers = {"1", "", "1", ""};

struct CrashCase {
  const char* name;
  const char* homeType;
  // The store's folder on an ext4 of its own; the home's file system commits first, then
  // the store's goes down without flushing its log.
  bool storeOnItsOwn;
  // The power cut as the home device's content copied right after the run (btrfs has no
  // shutdown request); else the home's file system goes down without flushing its log.
  bool deviceCopy;
  bool acceptTrash;
};

void PrintTo(const CrashCase& row, std::ostream* os) { *os << row.name; }

const CrashCase kCrashes[] = {
    {"Ext4Home", "ext4", false, false, false},
    {"StoreOnItsOwnFileSystem", "ext4", true, false, true},
    {"BtrfsHome", "btrfs", false, true, true},
};

// A sparse image file of that size with a new file system of the type; empty when made,
// else why not.
std::string MakeImage(const fs::path& image, const char* type, uintmax_t size) {
  std::ofstream(image).close();
  fs::resize_file(image, size);
  const std::string options = std::string(type) == "btrfs" ? "-q -f" : "-q -F";
  const std::string command = std::string("mkfs.") + type + " " + options + " '" + image.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? "" : std::string("mkfs.") + type + " failed";
}

bool HasProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class CrashAfterRun : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashAfterRun, WhatTheRunRecordedHolds) {
  const CrashCase& row = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach a loop device and mount a file system";
  if (!HasProgram(std::string("mkfs.") + row.homeType)) {
    GTEST_SKIP() << "mkfs." << row.homeType << " is not installed";
  }
  // The same import without a crash gives the rows and files the crashed store must hold.
  ScratchHome reference(std::string("crash-reference-") + row.name);
  std::vector<std::string> sample = {"--folder", reference.Config().string()};
  sample.insert(sample.end(), kSample.begin(), kSample.end());
  MakeSample(sample);
  ASSERT_TRUE(EndedCleanly(RunToEnd(reference, MigratorLaunch())));
  const Snapshot expected = DumpStore(reference, true);
  ASSERT_TRUE(expected.error.empty()) << expected.error;

  ScratchHome home(std::string("crash-after-run-") + row.name);
  // btrfs needs more room than ext4 for its own structures; the images are sparse.
  const fs::path image = home.Root() / "home.img";
  ASSERT_EQ(MakeImage(image, row.homeType, std::string(row.homeType) == "btrfs" ? 256u << 20 : 64u << 20), "");
  const LoopDevice loop(image);
  if (loop.Name().empty()) GTEST_SKIP() << "no loop device can be had here";
  const fs::path storeImage = home.Root() / "store.img";
  std::optional<LoopDevice> storeLoop;
  if (row.storeOnItsOwn) {
    ASSERT_EQ(MakeImage(storeImage, "ext4", 64u << 20), "");
    storeLoop.emplace(storeImage);
    if (storeLoop->Name().empty()) GTEST_SKIP() << "no second loop device can be had here";
  }

  // The whole home (store, preferences, old database, Trash) lives on the image, mounted in
  // the home's own mount namespace, where the migrator runs too; the store's folder, when it
  // has its own, on the second image.
  const std::string homeFolder = home.Home().string();
  const std::string storeFolder = (home.Data() / "Kepla").string();
  sample = {"-c", "mount -t \"$5\" \"$0\" \"$1\" && mkdir -p \"$2\" \"$3\" \"$7\" && "
                  "{ [ -z \"$6\" ] || mount -t ext4 \"$6\" \"$7\"; } && tool=$4 config=$2 && shift 7 && "
                  "\"$tool\" --folder \"$config\" \"$@\" >/dev/null",
            loop.Name(), homeFolder, home.Config().string(), home.Data().string(), MAKE_V4_SAMPLE_PATH, row.homeType,
            storeLoop ? storeLoop->Name() : "", storeFolder};
  sample.insert(sample.end(), kSample.begin(), kSample.end());
  const Result mounted = InSandbox(home, sample);
  if (mounted.exitCode != 0 && std::string(row.homeType) != "ext4") {
    GTEST_SKIP() << "cannot mount " << row.homeType << " here: " << mounted.err;
  }
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  const Result run = RunToEnd(home, MigratorLaunch(row.acceptTrash ? kTrashAnswers : kImportAnswers));
  ASSERT_TRUE(EndedCleanly(run));
  ASSERT_TRUE(Has(run.out, kSuccess)) << run.out;
  if (row.acceptTrash) {
    ASSERT_TRUE(Has(run.out, "successfully moved to the Trash")) << run.out;
  }

  // The crash, then the next mount, which replays the log; what it finds is copied out of
  // the sandbox into a home the test can read.
  ScratchHome after(home.Root(), "after");
  if (row.deviceCopy) {
    // What the device holds now is what a power cut leaves; the running file system is then
    // put away, and the copy mounted in its place.
    const fs::path copy = home.Root() / "crashed.img";
    ASSERT_EQ(std::system(("cp --sparse=always '" + image.string() + "' '" + copy.string() + "'").c_str()), 0);
    const Result unmounted = InSandbox(home, {"-c", "umount \"$0\"", homeFolder});
    ASSERT_EQ(unmounted.exitCode, 0) << unmounted.err;
    const LoopDevice crashed(copy);
    ASSERT_FALSE(crashed.Name().empty()) << "no loop device for the copy";
    const Result remounted =
        InSandbox(home, {"-c", "mount -t \"$3\" \"$0\" \"$1\" && cp -a \"$1/.\" \"$2\" && umount \"$1\"",
                         crashed.Name(), homeFolder, after.Home().string(), row.homeType});
    ASSERT_EQ(remounted.exitCode, 0) << remounted.err;
  } else {
    fs::path down = home.Home();
    if (row.storeOnItsOwn) {
      const Result synced = InSandbox(home, {"-c", "sync -f \"$0\"", homeFolder});
      ASSERT_EQ(synced.exitCode, 0) << synced.err;
      down = storeFolder;
    }
    const std::string refused = ShutDownWithoutLogFlush(home, down);
    ASSERT_EQ(refused, "") << "cannot shut the file system down";
    const Result remounted = InSandbox(
        home, {"-c", "{ [ -z \"$3\" ] || umount \"$4\"; } && umount \"$1\" && mount -t ext4 \"$0\" \"$1\" && "
                     "{ [ -z \"$3\" ] || mount -t ext4 \"$3\" \"$4\"; } && cp -a \"$1/.\" \"$2\"",
               loop.Name(), homeFolder, after.Home().string(), storeLoop ? storeLoop->Name() : "", storeFolder});
    ASSERT_EQ(remounted.exitCode, 0) << remounted.err;
  }

  // The import was recorded, so its commit came before the crash: every row is there, each
  // side file a row names has the bytes of its digest, and the same bytes as without the crash.
  ASSERT_EQ(testsupport::ImportedPreference(after.Config() / "com.tumblewick.Kepla.plist"), 1);
  const std::vector<SideFileRow> rows = SideFileRows(after.Store());
  ASSERT_GE(rows.size(), 10u);
  for (const SideFileRow& side : rows) {
    const fs::path file = StoreBundle(after) / side.name;
    ASSERT_TRUE(fs::exists(file)) << side.name;
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(EncodeBase64(MD5(bytes)), side.md5) << "side file " << side.name << " holds " << bytes.size() << " bytes";
  }
  EXPECT_TRUE(SameStore(expected, DumpStore(after, true)));
  // The move to the Trash was reported, so it came after all that, with its record.
  if (row.acceptTrash) {
    EXPECT_FALSE(fs::exists(after.OldFolder()));
    EXPECT_TRUE(fs::exists(after.Trash() / "files" / "Kepla Clippings.clipdb" / "Clippings Database"));
    EXPECT_TRUE(fs::exists(after.Trash() / "info" / "Kepla Clippings.clipdb.trashinfo"));
  }
}

INSTANTIATE_TEST_SUITE_P(PowerCuts, CrashAfterRun, ::testing::ValuesIn(kCrashes),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
