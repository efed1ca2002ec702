// When the side files are made durable: once per folder, after the last row
// of the transaction and before its COMMIT, and a folder gone by then is no
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/Clipping.h"
#include "model/ClippingFlavor.h"
#include "model/ClippingSet.h"
#include "platform/files/RegularFile.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingStorageManager.h"
#include "store/SideFiles.h"
#include "store/StoreTestSupport.h"
#include "support/Guards.h"
#include "support/Programs.h"

namespace DB = ClippingDBManagerTPX;
namespace fs = std::filesystem;

namespace {

const std::string kSync = "sync ";

// One clipping with two flavors too large for their rows: side files "1" and "2".
ClippingSetPtr SetWithTwoLargeFlavors() {
  auto clipping = std::make_shared<Clipping>(1);
  for (char fill : {'a', 'b'}) {
    auto flavor = std::make_shared<ClippingFlavor>();
    flavor->SetDataAndScrapType(String(std::string(5000, fill)), 0x50494354);  // 'PICT'
    clipping->AppendFlavor(flavor);
  }
  auto set = std::make_shared<ClippingSet>();
  set->SetBinCount(1);
  set->SetClipping(1, clipping);
  return set;
}

size_t IndexOf(const std::vector<std::string>& list, const std::string& entry) {
  return static_cast<size_t>(std::find(list.begin(), list.end(), entry) - list.begin());
}

using SideFiles = storetest::StoreTest;

// The sync is seen in the SQL trace's sequence: the one of the bundle comes
// after every statement of the transaction, and only syncs (of folders noted
// by earlier tests in this process) stand between it and COMMIT.
TEST_F(SideFiles, TheirFolderIsSyncedOnceBetweenTheLastRowAndCommit) {
  DB::Init();
  testsupport::ScopedFileSystemSync recording(
      [this](const fs::path& folder) { trace.push_back(kSync + folder.string()); });
  trace.clear();
  DB::BeginTransaction();
  ClippingStorageManager::StoreClippingSet(1, SetWithTwoLargeFlavors());
  DB::CommitTransaction(false);

  ASSERT_TRUE(fs::exists(Bundle() / "1") && fs::exists(Bundle() / "2"));
  const std::string bundleSync = kSync + Bundle().string();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), bundleSync), 1);
  const size_t sync = IndexOf(trace, bundleSync);
  const size_t commit = IndexOf(trace, "COMMIT TRANSACTION");
  ASSERT_LT(commit, trace.size()) << "no COMMIT";
  ASSERT_LT(sync, commit) << "the side files are synced after the commit that names them";
  for (size_t i = 0; i < sync; ++i) {
    EXPECT_NE(trace[i].rfind(kSync, 0), 0u) << "a sync before the rows: " << trace[i];
  }
  for (size_t i = sync; i < commit; ++i) {
    EXPECT_EQ(trace[i].rfind(kSync, 0), 0u) << "a statement between the sync and COMMIT: " << trace[i];
  }
  EXPECT_TRUE(std::any_of(trace.begin(), trace.begin() + static_cast<long>(sync), [](const std::string& s) {
    return s.rfind("INSERT INTO clippingFlavorTable", 0) == 0;
  })) << "the flavor rows are not written before the sync";
}

// A folder noted for side files that is gone, with its files, by the next
// commit (the bundle of a store no longer there) holds no commit back.
TEST_F(SideFiles, AFolderGoneByTheCommitIsNoFailure) {
  const fs::path gone = root / "gone bundle";
  fs::create_directories(gone);
  const FolderItemPtr earlier = FolderItem::FromPath(gone / "1");
  ReplaceRegularFile(earlier, std::string(5000, 'g'));
  DB::NoteWrittenSideFile(earlier);
  fs::remove_all(gone);

  DB::Init();
  trace.clear();
  DB::BeginTransaction();
  ClippingStorageManager::StoreClippingSet(1, SetWithTwoLargeFlavors());
  ASSERT_NO_THROW(DB::CommitTransaction(false));

  EXPECT_EQ(Statements().back(), "COMMIT TRANSACTION");
  EXPECT_EQ(Sqlite3("SELECT ID, the_data_filename FROM clippingFlavorTable ORDER BY ID"),
            (std::vector<std::string>{"1|1", "2|2"}));
  EXPECT_EQ(testsupport::ReadFile(Bundle() / "2"), std::string(5000, 'b'));
}

}  // namespace
