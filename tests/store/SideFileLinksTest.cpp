// Side files are regular files of the bundle folder: whatever else stands at
// a side file's name is replaced, never written through, read or followed.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "model/Clipping.h"
#include "model/ClippingFlavor.h"
#include "model/ClippingSet.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/ClippingStorageManager.h"
#include "store/SideFiles.h"
#include "store/StoreTestSupport.h"
#include "support/Programs.h"

namespace DB = ClippingDBManagerTPX;
namespace fs = std::filesystem;

namespace {

const std::string kOutside = "outside the store";

// One set whose one clipping has a flavor too large for its row: it goes to side file "1".
ClippingSetPtr SetWithOneLargeFlavor() {
  auto flavor = std::make_shared<ClippingFlavor>();
  flavor->SetDataAndScrapType(String(std::string(9000, 'n')), 0x50494354);  // 'PICT'
  auto clipping = std::make_shared<Clipping>(1);
  clipping->AppendFlavor(flavor);
  auto set = std::make_shared<ClippingSet>();
  set->SetBinCount(1);
  set->SetClipping(1, clipping);
  return set;
}

std::string FileBytes(const fs::path& path) { return testsupport::ReadFile(path); }

struct HostileEntry {
  std::string name;
  // Puts the entry at the side file's name; the outside file exists already.
  std::function<void(const fs::path& name, const fs::path& outside)> make;
  // A hard-linked name is a regular file: reading it is no escape.
  bool readsAsEmpty;
};

void PrintTo(const HostileEntry& row, std::ostream* out) { *out << row.name; }

class SideFileEntry : public storetest::StoreTest, public ::testing::WithParamInterface<HostileEntry> {
 protected:
  fs::path Outside() const { return root / "outside"; }
  fs::path Missing() const { return root / "missing"; }
  void Make() const {
    std::error_code ec;
    fs::remove(Bundle() / "1", ec);
    GetParam().make(Bundle() / "1", GetParam().name == "DanglingSymlink" ? Missing() : Outside());
  }
};

TEST_P(SideFileEntry, IsReplacedNeverWrittenThroughOrRead) {
  std::ofstream(Outside(), std::ios::binary) << kOutside;
  DB::Init();
  Make();

  const ClippingSetPtr set = SetWithOneLargeFlavor();
  DB::BeginTransaction();
  ClippingStorageManager::StoreClippingSet(1, set);

  struct stat info {};
  ASSERT_EQ(::lstat((Bundle() / "1").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_EQ(FileBytes(Bundle() / "1"), std::string(9000, 'n'));
  EXPECT_EQ(FileBytes(Outside()), kOutside);

  // The entry put back under the row's side file is not read.
  Make();
  const std::string read = DB::ClippingFlavorRowTPX::FindForUID(1)->Data().Bytes();
  if (GetParam().readsAsEmpty) {
    EXPECT_EQ(read, "");
  }

  // A failed import removes the name its uncommitted row wrote, nothing else.
  ClippingStorageManager::StoreClippingSet(1, set);
  DB::DiscardUncommittedSideFiles();
  storetest::ResetStore();
  EXPECT_EQ(FileBytes(Outside()), kOutside);
  EXPECT_FALSE(fs::exists(Missing()));
}

using SideFileAtFreeName = storetest::StoreTest;

// The names made in and renamed into the folder while the action runs,
// leaving out SQLite's own files.
std::vector<std::string> FolderEvents(const fs::path& folder, const std::function<void()>& action) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  action();
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->name;
      if (!name.starts_with("master.db")) events.push_back((event->mask & IN_MOVED_TO ? "moved " : "created ") + name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(fd);
  return events;
}

TEST_F(SideFileAtFreeName, IsWrittenInPlaceWithTheUsualMode) {
  DB::Init();
  const ClippingSetPtr set = SetWithOneLargeFlavor();
  DB::BeginTransaction();
  const mode_t mask = ::umask(022);
  const std::vector<std::string> events =
      FolderEvents(Bundle(), [&] { ClippingStorageManager::StoreClippingSet(1, set); });
  ::umask(mask);
  DB::CommitTransaction(true);

  // Only the side file itself appears: no temporary name, no rename.
  EXPECT_EQ(events, std::vector<std::string>{"created 1"});
  struct stat info {};
  ASSERT_EQ(::lstat((Bundle() / "1").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(FileBytes(Bundle() / "1"), std::string(9000, 'n'));
}

TEST_F(SideFileAtFreeName, StoreBundleIsFoundOncePerOpening) {
  DB::Init();
  const FolderItemPtr first = DB::StoreBundle();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Path(), Bundle());
  EXPECT_EQ(DB::StoreBundle().get(), first.get());
  storetest::ResetStore();
  DB::Init();
  const FolderItemPtr reopened = DB::StoreBundle();
  EXPECT_NE(reopened.get(), first.get());
  EXPECT_EQ(reopened->Path(), Bundle());
}

INSTANTIATE_TEST_SUITE_P(
    Store, SideFileEntry,
    ::testing::Values(
        HostileEntry{"SymlinkToOutsideFile", [](const fs::path& n, const fs::path& o) { fs::create_symlink(o, n); },
                     true},
        HostileEntry{"HardLinkToOutsideFile",
                     [](const fs::path& n, const fs::path& o) { fs::create_hard_link(o, n); }, false},
        HostileEntry{"Fifo", [](const fs::path& n, const fs::path&) { ASSERT_EQ(::mkfifo(n.c_str(), 0644), 0); },
                     true},
        HostileEntry{"DanglingSymlink", [](const fs::path& n, const fs::path& o) { fs::create_symlink(o, n); },
                     true}),
    storetest::RowName());

}  // namespace
