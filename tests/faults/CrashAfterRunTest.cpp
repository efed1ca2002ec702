// A crash right after a successful run: the file system that holds the store goes down
// without flushing its log, as at a power cut, and is mounted again. The store must then hold
// every side file that its committed rows name, whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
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
  explicit LoopDevice(const fs::path& image) : name_(FirstLine("losetup -f --show '" + image.string() + "' 2>/dev/null")) {}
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
             {}, [&](const SQLiteStatement& row) {
               rows.push_back({row.Column(0).AsText(), row.Column(1).AsText()});
               return true;
             });
  } catch (const SQLiteError&) {
  }
  return rows;
}

// Three sets with a good share of large flavors.
const std::vector<std::string> kSample = {"--sets", "3", "--clippings", "12", "--large-share", "0.3", "--seed", "22"};

TEST(CrashAfterRun, EveryCommittedSideFileIsWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to attach a loop device and mount a file system";
  // The same import without a crash gives the rows and files the crashed store must hold.
  ScratchHome reference("crash-reference");
  std::vector<std::string> sample = {"--folder", reference.Config().string()};
  sample.insert(sample.end(), kSample.begin(), kSample.end());
  MakeSample(sample);
  ASSERT_TRUE(EndedCleanly(RunToEnd(reference, MigratorLaunch())));
  const Snapshot expected = DumpStore(reference, true);
  ASSERT_TRUE(expected.error.empty()) << expected.error;

  ScratchHome home("crash-after-run");
  const fs::path image = home.Root() / "home.img";
  std::ofstream(image).close();
  fs::resize_file(image, 64u << 20);
  ASSERT_EQ(std::system(("mkfs.ext4 -q -F '" + image.string() + "' >/dev/null 2>&1").c_str()), 0)
      << "mkfs.ext4 (e2fsprogs) failed";
  const LoopDevice loop(image);
  if (loop.Name().empty()) GTEST_SKIP() << "no loop device can be had here";

  // The whole home (store, preferences, old database) lives on the image, mounted in the
  // home's own mount namespace, where the migrator runs too.
  const std::string homeFolder = home.Home().string();
  sample = {"-c", "mount -t ext4 \"$0\" \"$1\" && mkdir -p \"$2\" \"$3\" && tool=$4 config=$2 && shift 4 && "
            "\"$tool\" --folder \"$config\" \"$@\" >/dev/null",
            loop.Name(), homeFolder, home.Config().string(), home.Data().string(), MAKE_V4_SAMPLE_PATH};
  sample.insert(sample.end(), kSample.begin(), kSample.end());
  const Result mounted = InSandbox(home, sample);
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  const Result run = RunToEnd(home, MigratorLaunch());
  ASSERT_TRUE(EndedCleanly(run));
  ASSERT_TRUE(Has(run.out, kSuccess)) << run.out;

  // The crash, then the next mount, which replays the log; what it finds is copied out of
  // the sandbox into a home the test can read.
  const std::string refused = ShutDownWithoutLogFlush(home, home.Home());
  ASSERT_EQ(refused, "") << "cannot shut the file system down";
  ScratchHome after(home.Root(), "after");
  const Result remounted = InSandbox(home, {"-c", "umount \"$1\" && mount -t ext4 \"$0\" \"$1\" && cp -a \"$1/.\" \"$2\"",
                                            loop.Name(), homeFolder, after.Home().string()});
  ASSERT_EQ(remounted.exitCode, 0) << remounted.err;

  // The import was recorded, so its commit came before the crash: every row is there, each
  // side file a row names has the bytes of its digest, and the same bytes as without the crash.
  ASSERT_EQ(testsupport::ImportedPreference(after.Config() / "com.tumblewick.Kepla.plist"), 1);
  const std::vector<SideFileRow> rows = SideFileRows(after.Store());
  ASSERT_GE(rows.size(), 10u);
  for (const SideFileRow& row : rows) {
    const fs::path file = StoreBundle(after) / row.name;
    ASSERT_TRUE(fs::exists(file)) << row.name;
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(EncodeBase64(MD5(bytes)), row.md5) << "side file " << row.name << " holds " << bytes.size() << " bytes";
  }
  EXPECT_TRUE(SameStore(expected, DumpStore(after, true)));
}

}  // namespace
