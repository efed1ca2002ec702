// Moving one item to the Trash: the home trash's layout, refusals, and a system
// without the move function.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/SystemFunction.h"
#include "platform/runtime/RuntimeException.h"
#include "support/Guards.h"
#include "support/Programs.h"
#include "support/V4Fixture.h"
#include "trash/TrashMove.h"

namespace {

namespace fs = std::filesystem;
using v4fixture::ReadAll;
using v4fixture::WriteAll;

// The path as a .trashinfo records it: every byte but the unreserved ones and
// "/" percent-encoded.
std::string Escaped(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

class FilesTest : public ::testing::Test {
 protected:
  // GIO reads the Trash's place once per process: the same scratch home for every test,
  // made afresh.
  FilesTest() : home_("files") {
    home_.Enter();
    fs::create_directories(Work());
  }
  fs::path Work() const { return home_.Home() / "work"; }
  fs::path Trash() const { return home_.Data() / "Trash"; }
  static FolderItemPtr Item(const fs::path& path) { return FolderItem::FromPath(path); }

  // Moves the item and checks the record of where it came from and when.
  void ExpectTrashed(const fs::path& item) {
    SCOPED_TRACE(item.string());
    const std::string before = LocalNow();
    ASSERT_TRUE(Files::MoveToTrashLeopard(Item(item)));
    const std::string after = LocalNow();
    EXPECT_FALSE(fs::exists(item));
    const std::string info = ReadAll(Trash() / "info" / (item.filename().string() + ".trashinfo"));
    const std::string head = "[Trash Info]\nPath=" + Escaped(item.string()) + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head);
    const std::string date = info.substr(head.size());
    ASSERT_EQ(date.size(), before.size() + 1) << info;
    EXPECT_EQ(date.back(), '\n');
    EXPECT_LE(before, date.substr(0, before.size()));
    EXPECT_GE(after, date.substr(0, before.size()));
  }

 private:
  testsupport::ScratchHome home_;
};

TEST_F(FilesTest, MovesFilesAndFoldersIntoTheHomeTrash) {
  const fs::path folder = Work() / "Kepla Clippings.clipdb";
  fs::create_directories(folder);
  WriteAll(folder / "Clippings Database", "old clippings");
  ExpectTrashed(folder);
  EXPECT_EQ(ReadAll(Trash() / "files/Kepla Clippings.clipdb/Clippings Database"), "old clippings");
  const fs::path odd = Work() / "Warnings_50% caf\xc3\xa9 #1+&;=?.log";
  WriteAll(odd, "odd");
  ExpectTrashed(odd);
  EXPECT_EQ(ReadAll(Trash() / "files" / odd.filename()), "odd");

  // A second item of the same name gets a name of its own.
  WriteAll(Work() / "Warnings_1.log", "first");
  ASSERT_TRUE(Files::MoveToTrashLeopard(Item(Work() / "Warnings_1.log")));
  WriteAll(Work() / "Warnings_1.log", "second");
  ASSERT_TRUE(Files::MoveToTrashLeopard(Item(Work() / "Warnings_1.log")));
  EXPECT_EQ(ReadAll(Trash() / "files/Warnings_1.log"), "first");
  EXPECT_EQ(ReadAll(Trash() / "files/Warnings_1.2.log"), "second");
}

// What the Trash already holds under the item's name; nothing of it may be
// replaced, and the item lands under the first name free in files/ and info/.
struct ClashCase {
  const char* name;
  const char* item;
  bool itemIsFolder;
  std::vector<const char*> files;    // entries in files/ (a trailing "/" makes a non-empty folder)
  std::vector<const char*> records;  // .trashinfo records in info/, by entry name
  const char* expected;
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class TrashClash : public FilesTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(TrashClash, NothingIsReplaced) {
  const ClashCase& c = GetParam();
  fs::create_directories(Trash() / "files");
  fs::create_directories(Trash() / "info");
  for (std::string entry : c.files) {
    if (entry.back() == '/') {
      entry.pop_back();
      fs::create_directories(Trash() / "files" / entry);
      WriteAll(Trash() / "files" / entry / "inside", "earlier " + entry);
    } else {
      WriteAll(Trash() / "files" / entry, "earlier " + entry);
    }
  }
  for (const char* record : c.records) WriteAll(Trash() / "info" / (std::string(record) + ".trashinfo"), "earlier");

  const fs::path item = Work() / c.item;
  if (c.itemIsFolder) {
    fs::create_directories(item);
    WriteAll(item / "inside", "new");
  } else {
    WriteAll(item, "new");
  }
  ASSERT_TRUE(Files::MoveToTrashLeopard(Item(item)));
  EXPECT_FALSE(fs::exists(item));

  for (std::string entry : c.files) {
    if (entry.back() == '/') {
      entry.pop_back();
      EXPECT_EQ(ReadAll(Trash() / "files" / entry / "inside"), "earlier " + entry);
    } else {
      EXPECT_EQ(ReadAll(Trash() / "files" / entry), "earlier " + entry);
    }
  }
  for (const char* record : c.records) EXPECT_EQ(ReadAll(Trash() / "info" / (std::string(record) + ".trashinfo")), "earlier");
  const fs::path moved = Trash() / "files" / c.expected;
  EXPECT_EQ(ReadAll(c.itemIsFolder ? moved / "inside" : moved), "new");
  const std::string info = ReadAll(Trash() / "info" / (std::string(c.expected) + ".trashinfo"));
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Escaped(item.string()) + "\nDeletionDate=", 0), 0u) << info;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TrashClash,
    ::testing::Values(
        ClashCase{"EntryWithoutRecord", "Warnings_1.log", false, {"Warnings_1.log"}, {}, "Warnings_1.2.log"},
        ClashCase{"RecordWithoutEntry", "Warnings_1.log", false, {}, {"Warnings_1.log"}, "Warnings_1.2.log"},
        ClashCase{"NonEmptyFolderOfTheSameName", "Kepla Clippings.clipdb", true, {"Kepla Clippings.clipdb/"}, {},
                  "Kepla Clippings.2.clipdb"},
        ClashCase{"NameWithoutExtension", "notes", false, {"notes"}, {"notes"}, "notes.2"},
        ClashCase{"SecondNameTakenInEitherFolder", "a.log", false, {"a.log", "a.2.log"}, {"a.log", "a.3.log"},
                  "a.4.log"}),
    [](const ::testing::TestParamInfo<ClashCase>& row) { return std::string(row.param.name); });

TEST_F(FilesTest, FailuresGiveFalseOrRaise) {
  EXPECT_FALSE(Files::MoveToTrashLeopard(Item(Work() / "missing")));
  EXPECT_THROW(Files::MoveToTrashLeopard(nullptr), NilObjectException);

  WriteAll(Work() / "locked", "x");
  // A system that refuses the move, and one that lacks the function.
  auto refuse = [](const void*, void*, uint32_t options) -> int32_t { return options == 12 ? -5000 : 0; };
  {
    testsupport::ScopedSystemFunction refusing(
        "Carbon", "FSMoveObjectToTrashSync",
        reinterpret_cast<SystemFunction::Entry>(static_cast<FSMoveObjectToTrashSyncProc>(refuse)));
    EXPECT_FALSE(Files::MoveToTrashLeopard(Item(Work() / "locked")));
  }
  {
    testsupport::ScopedSystemFunction missing("Carbon", "FSMoveObjectToTrashSync", nullptr);
    EXPECT_FALSE(Files::MoveToTrashLeopard(Item(Work() / "locked")));
  }
  EXPECT_TRUE(fs::exists(Work() / "locked"));
  EXPECT_TRUE(Files::MoveToTrashLeopard(Item(Work() / "locked")));
}

}  // namespace
