// The conversion: the copy made as format 2, private, at its name only, and the old file's
// folder left as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/v4kit/KitTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kittest;

// Every entry of a folder with its bytes and modification time, and the
// folder's own modification time: what must not change when a file in it is
// only read.
std::map<std::string, std::string> FolderState(const fs::path& folder) {
  std::map<std::string, std::string> state;
  auto stamp = [](const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  };
  state["."] = stamp(folder);
  for (const auto& entry : fs::directory_iterator(folder)) {
    state[entry.path().filename().string()] = stamp(entry.path()) + " " + ReadAll(entry.path());
  }
  return state;
}

void Sql(const fs::path& file, const std::string& sql, bool keepWal = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  if (keepWal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::vector<std::string> SetNames(const fs::path& copy) {
  std::vector<std::string> names;
  auto db = OpenConverted(copy);
  auto cursor = db->SqlSelect("SELECT name FROM clippingSetTable ORDER BY RecID");
  if (!cursor) return names;
  for (bool more = cursor->FirstRecord(); more; more = cursor->NextRecord()) {
    names.push_back(cursor->BlobField(1)->ReadRawData().Bytes());
  }
  return names;
}

TEST(Valentina, ConvertCopiesAsFormatTwoAndLeavesTheOldFileAlone) {
  ScratchDir dir("v4conv");
  const fs::path old = dir / "Clippings Database";
  WriteSample(old);
  const std::string before = ReadAll(old);
  const auto modified = fs::last_write_time(old);

  // An earlier copy is replaced.
  WriteAll(dir / "copy", "leftover");
  Convert(old, dir / "copy");
  EXPECT_EQ(ReadAll(old), before);
  EXPECT_EQ(fs::last_write_time(old), modified);
  EXPECT_FALSE(fs::exists(dir / "Clippings Database-journal"));

  auto db = OpenConverted(dir / "copy");
  auto cursor = db->SqlSelect("SELECT name, binCount FROM clippingSetTable");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->RecordCount(), 1);
  EXPECT_EQ(cursor->BlobField(1)->ReadRawData(), String("Work"));
  EXPECT_EQ(cursor->LongField(2)->Value(), 3);
  auto flavors = db->SqlSelect("SELECT \"data\" FROM clippingFlavorTable ORDER BY \"position\" DESC");
  ASSERT_NE(flavors, nullptr);
  EXPECT_EQ(flavors->BlobField(1)->ReadRawData().LenB(), 5006u);
  // Taking the bytes moves them out of the cursor: the field reads empty after.
  auto data = flavors->BlobField(1);
  EXPECT_EQ(data->TakeRawData().size(), 5006u);
  EXPECT_EQ(data->ReadRawData().LenB(), 0u);
  EXPECT_EQ(data->TakeRawData(), "");

  // Without records the copy keeps the tables only.
  Convert(old, dir / "empty", false);
  auto structure = OpenConverted(dir / "empty");
  auto none = structure->SqlSelect("SELECT * FROM clippingTable");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_FALSE(none->FirstRecord());
}

TEST(Valentina, ConvertRefusesNoneAndItsOwnSource) {
  ScratchDir dir("v4self");
  WriteSample(dir / "db");
  EXPECT_THROW(Valentina::Convert_1_2(nullptr, Item(dir / "copy"), true, "", "", 0), NilObjectException);
  EXPECT_THROW(Valentina::Convert_1_2(Item(dir / "db"), nullptr, true, "", "", 0), NilObjectException);
  const std::string before = ReadAll(dir / "db");
  EXPECT_THROW(Convert(dir / "db", dir / "db"), VException);
  EXPECT_EQ(ReadAll(dir / "db"), before);
}

TEST(Valentina, ConvertWritesACopyOnlyItsOwnerCanRead) {
  ScratchDir dir("v4mode");
  WriteSample(dir / "old");
  Convert(dir / "old", dir / "copy");
  struct stat info {};
  ASSERT_EQ(::lstat((dir / "copy").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(Valentina, ConvertGoesThroughLinkedFoldersButNotThroughALinkAtTheCopy) {
  ScratchDir dir("v4link");
  WriteSample(dir / "old");
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  Convert(dir / "old", dir / "linked" / "copy");
  EXPECT_EQ(SetNames(dir / "linked" / "copy"), std::vector<std::string>{"Work"});

  // A link planted at the copy's name: the link goes, its target stays.
  WriteAll(dir / "victim", "not yours");
  fs::create_symlink(dir / "victim", dir / "real" / "planted");
  Convert(dir / "old", dir / "linked" / "planted");
  EXPECT_EQ(ReadAll(dir / "victim"), "not yours");
  EXPECT_FALSE(fs::is_symlink(dir / "real" / "planted"));
  EXPECT_EQ(SetNames(dir / "real" / "planted"), std::vector<std::string>{"Work"});
}

TEST(Valentina, ConvertFailsWhenTheCopysNameCannotBeFreed) {
  ScratchDir dir("v4busy");
  WriteSample(dir / "old");
  fs::create_directories(dir / "copy");
  WriteAll(dir / "copy" / "inside", "kept");
  try {
    Convert(dir / "old", dir / "copy");
    FAIL() << "converted into a folder";
  } catch (const IOException& e) {
    EXPECT_NE(e.Message.find("Cannot create the converted database " + (dir / "copy").string()), std::string::npos)
        << e.Message;
  }
  EXPECT_EQ(ReadAll(dir / "copy" / "inside"), "kept");
}

// The names that appear in a folder while run runs, even for a moment.
std::set<std::string> NamesMadeIn(const fs::path& folder, const std::function<void()>& run) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  run();
  std::set<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (const char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) names.insert(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  return names;
}

// The old database is only read: nothing appears, changes or goes beside it,
// whether its folder is in WAL mode or holds a WAL file with changes that
// were never written back (those are read too). The copy of a WAL-mode file
// is a rollback-journal one, and no journal or WAL ever appears beside it.
TEST(Valentina, ConvertLeavesTheOldDatabasesFolderAsItWas) {
  ScratchDir dir("v4wal");
  fs::create_directories(dir / "old");
  fs::create_directories(dir / "out");
  const fs::path old = dir / "old" / "Clippings Database";
  const fs::path copy = dir / "out" / "copy";
  const std::set<std::string> onlyTheCopy = {"copy"};
  const std::string rollbackJournal("\x01\x01", 2);
  WriteSample(old);
  Sql(old, "PRAGMA journal_mode=WAL");
  auto before = FolderState(dir / "old");
  EXPECT_EQ(NamesMadeIn(dir / "out", [&] { Convert(old, copy); }), onlyTheCopy);
  EXPECT_EQ(FolderState(dir / "old"), before);
  EXPECT_EQ(ReadAll(copy).substr(18, 2), rollbackJournal);
  EXPECT_EQ(SetNames(copy), std::vector<std::string>{"Work"});

  Sql(old,
      "INSERT INTO clippingSetTable VALUES(7, 2, '2001-01-01 00:00:00', '2001-01-01 00:00:00', CAST('Late' AS BLOB), 0)",
      true);
  ASSERT_GT(fs::file_size(old.string() + "-wal"), 0u);
  before = FolderState(dir / "old");
  EXPECT_EQ(NamesMadeIn(dir / "out", [&] { Convert(old, copy); }), onlyTheCopy);
  EXPECT_EQ(FolderState(dir / "old"), before);
  EXPECT_EQ(ReadAll(copy).substr(18, 2), rollbackJournal);
  EXPECT_EQ(SetNames(copy), (std::vector<std::string>{"Work", "Late"}));
}

// The old program died inside a write: its file holds half-written pages and the rollback
// journal beside it the pages that undo them. The copy holds the data as it was before that
// write, and the old folder, journal included, stays as it was.
TEST(Valentina, ConvertRollsBackAWriteTheOldProgramLeftUnfinished) {
  ScratchDir dir("v4journal");
  fs::create_directories(dir / "writer");
  fs::create_directories(dir / "old");
  const fs::path writer = dir / "writer" / "Clippings Database";
  const fs::path old = dir / "old" / "Clippings Database";
  {
    V4File file(writer);
    file.AddSet(1, 1, "Work", 0);
    file.Exec("BEGIN");
    for (int i = 1; i <= 300; ++i) file.AddFlavor(i, 1, i, 1, std::string(2000, 'a'));
    file.Exec("COMMIT");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(writer.c_str(), &db), SQLITE_OK);
  // A small cache spills the changed pages into the file before the commit.
  const char* halfWrite =
      "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN;"
      "UPDATE clippingSetTable SET name = CAST('XXXX' AS BLOB);"
      "UPDATE clippingFlavorTable SET \"data\" = zeroblob(length(\"data\"));";
  ASSERT_EQ(sqlite3_exec(db, halfWrite, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  fs::copy_file(writer, old);
  fs::copy_file(writer.string() + "-journal", old.string() + "-journal");
  sqlite3_close(db);
  ASSERT_GT(fs::file_size(old.string() + "-journal"), 0u);
  ASSERT_NE(ReadAll(old).find("XXXX"), std::string::npos) << "the fixture's write did not reach the file";

  const auto before = FolderState(dir / "old");
  Convert(old, dir / "copy");
  EXPECT_EQ(FolderState(dir / "old"), before);
  EXPECT_EQ(SetNames(dir / "copy"), std::vector<std::string>{"Work"});
  auto copy = OpenConverted(dir / "copy");
  auto zeroed = copy->SqlSelect("SELECT count(*) FROM clippingFlavorTable WHERE \"data\" = zeroblob(2000)");
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(zeroed->LongField(1)->Value(), 0);
}

// The copy holds the live rows only: the free pages of a file that once held much more are
// not copied, so the copy's size follows the rows, not the old file's length.
TEST(Valentina, ConvertCopiesTheLiveContentOnly) {
  ScratchDir dir("v4sparse");
  const fs::path old = dir / "Clippings Database";
  {
    V4File file(old);
    file.AddSet(1, 1, "Work", 0);
    file.Exec("BEGIN");
    for (int i = 1; i <= 2000; ++i) file.AddFlavor(i, 1, i, 1, std::string(4000, static_cast<char>('a' + i % 26)));
    file.Exec("COMMIT");
    file.Exec("DELETE FROM clippingFlavorTable WHERE RecID > 1");
  }
  ASSERT_GT(fs::file_size(old), 8u * 1000 * 1000);
  Convert(old, dir / "copy");
  EXPECT_LT(fs::file_size(dir / "copy"), 256u * 1024);
  EXPECT_EQ(SetNames(dir / "copy"), std::vector<std::string>{"Work"});
  auto copy = OpenConverted(dir / "copy");
  auto flavors = copy->SqlSelect("SELECT \"data\" FROM clippingFlavorTable");
  ASSERT_NE(flavors, nullptr);
  ASSERT_EQ(flavors->RecordCount(), 1);
  EXPECT_EQ(flavors->BlobField(1)->ReadRawData(), String(std::string(4000, 'b')));
}

}  // namespace
