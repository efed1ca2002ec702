// The importer against real files: a version-4 database in, a real store out,
// in a scratch HOME with its Trash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "errors/Exceptions.h"
#include "import/ImportTestSupport.h"
#include "import/Kepla4Importer.h"
#include "model/ClippingSet.h"
#include "model/OSTypeUtilities.h"
#include "platform/codec/Codec.h"
#include "store/ClippingSetTableRowTPX.h"
#include "store/ClippingStorageManager.h"
#include "support/Guards.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using importtest::Query;
using v4fixture::Code;
using v4fixture::ReadAll;
using v4fixture::V4File;
using v4fixture::WriteAll;

const std::string kSuffix = " (from Kepla 4)";
// What an earlier version killed while it wrote its copy left in the temporary folder:
// the copy, its companions and SQLite's journals of it, which may hold clippings.
const char* const kLeftoverCopy[] = {"converted_kepla_vdb",         "converted_kepla_vdb.blb",
                                     "converted_kepla_vdb.dat",     "converted_kepla_vdb.ind",
                                     "converted_kepla_vdb-journal", "converted_kepla_vdb-wal",
                                     "converted_kepla_vdb-shm"};

// Copies the raw bytes of each String into a std::string so that gtest can compare lists of names
// and print them on failure.
std::vector<std::string> Names(const List<String>& list) {
  std::vector<std::string> out;
  for (const String& s : list) out.push_back(s.Bytes());
  return out;
}

// Swaps each pair of bytes in place. A trailing odd byte has no partner and stays where it is, so
// {00 41 00} becomes {41 00 00}.
std::string Swap16(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// Reverses the bytes of the first two 4-byte words, and only those words that are complete. A
// 9-byte alias has both words reversed and keeps byte 9. A 5-byte alias has only its first word
// reversed. A 3-byte alias comes back unchanged.
std::string SwapAlias(std::string bytes) {
  for (size_t word = 0; word < 8 && word + 4 <= bytes.size(); word += 4) {
    std::reverse(bytes.begin() + static_cast<long>(word), bytes.begin() + static_cast<long>(word) + 4);
  }
  return bytes;
}

// NULL as the store leaves an unchanged default column.
std::string IntText(const std::string& value) { return value == "NULL" ? "0" : value; }
std::string Text(const std::string& value) { return value == "NULL" ? "" : value; }
// Goes through uint32_t so that a type code stored as an unsigned number above INT32_MAX compares
// equal to the signed code the store keeps. For example, 4294967295 becomes -1.
int32_t Code32(const std::string& number) { return static_cast<int32_t>(static_cast<uint32_t>(std::stoll(number))); }

// Each test builds an old database and a seeded store under the fixture's scratch folders, runs
// one import and then reads both files back with plain SQL.
class Importer : public importtest::ImportFixture {
 protected:
  // Stores sets at the positions, each with one clipping of one flavor.
  void SeedStore(const std::vector<std::pair<int32_t, std::string>>& sets) {
    // The store is opened only for seeding and closed again at the end, so the import itself
    // starts with no store database held open.
    ClippingDBManagerTPX::Init();
    for (const auto& [position, name] : sets) {
      auto set = std::make_shared<ClippingSet>();
      set->SetName(String(name));
      // Two bins with the clipping in bin 1. Its name "kept in <set>" lets the first test count
      // the seeded clippings with LIKE 'kept in %' after the import.
      set->SetBinCount(2);
      auto clipping = std::make_shared<Clipping>(1);
      clipping->SetName(String("kept in " + name));
      auto flavor = std::make_shared<ClippingFlavor>();
      flavor->SetDataAndScrapType(String("keep"), OSTypeUtilities::OSType(String("utf8")));
      clipping->AppendFlavor(flavor);
      set->SetClipping(1, clipping);
      ClippingStorageManager::StoreClippingSet(position, set);
    }
    ClippingDBManagerTPX::CloseDatabase();
    importtest::ResetStore();
  }

  void WriteSample(const std::string& arguments) {
    // The tool writes its sample database under the scratch HOME's .config folder. The arguments
    // are pasted in unquoted, and the tool's standard output is discarded.
    const std::string command = std::string("'") + MAKE_V4_SAMPLE + "' --folder '" + (root / "home/.config").string() +
                                "' " + arguments + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // A fresh importer for each call. The names list is passed by reference and is where the import
  // reports the sets it added.
  bool Import(List<String>& names) {
    Kepla4Importer importer;
    return importer.ImportVDB(FolderItem::FromPath(OldDatabase()), names);
  }

  // "position|name" of every stored set, by position.
  std::vector<std::string> StoredSets() const {
    std::vector<std::string> out;
    // Ordering by ID after position keeps the result stable if two rows ever share a position.
    for (const auto& row : Store("SELECT the_position, name FROM clippingSetTable ORDER BY the_position, ID")) {
      out.push_back(row[0] + "|" + Text(row[1]));
    }
    return out;
  }

  // Compares one old set, clipping by clipping and flavor by flavor, with the
  // stored set at the position.
  void ExpectSameSet(const std::string& oldRecID, int32_t position) {
    SCOPED_TRACE("old set " + oldRecID);
    const auto old = Query(OldDatabase(), "SELECT name, binCount, creationDateTime FROM clippingSetTable WHERE RecID=" +
                                              oldRecID);
    const auto stored = Store("SELECT ID, name, binCount, creationDateTime FROM clippingSetTable WHERE the_position=" +
                              std::to_string(position));
    ASSERT_EQ(old.size(), 1u);
    ASSERT_EQ(stored.size(), 1u);
    // Every imported set keeps its old name with kSuffix added. Its creation date must match the
    // old one as text.
    EXPECT_EQ(Text(stored[0][1]), old[0][0] + kSuffix);
    EXPECT_EQ(stored[0][3], old[0][2]);

    const auto oldClippings = Query(OldDatabase(),
        "SELECT RecID, \"position\", name, previewStyle, type, fileAlias FROM clippingTable WHERE clippingSetPointer=" +
        oldRecID + " ORDER BY \"position\"");
    const auto clippings = Store(
        "SELECT ID, the_position, name, previewStyle, type, fileAlias_b64 FROM clippingTable "
        "WHERE clippingSetTablePointer=" + stored[0][0] + " ORDER BY the_position");
    // The expected bin count is the larger of the old binCount and the highest clipping position.
    // For example, binCount 3 with clippings at 5 and 2 gives 5.
    int64_t bins = std::stoll(old[0][1]);
    for (const auto& c : oldClippings) bins = std::max<int64_t>(bins, std::stoll(c[1]));
    // IntText turns a NULL bin count into "0", the default the store leaves in place.
    EXPECT_EQ(IntText(stored[0][2]), std::to_string(bins));
    ASSERT_EQ(clippings.size(), oldClippings.size());

    for (size_t i = 0; i < clippings.size(); ++i) {
      const auto& o = oldClippings[i];
      const auto& n = clippings[i];
      SCOPED_TRACE("clipping " + o[0]);
      EXPECT_EQ(n[1], o[1]);
      EXPECT_EQ(Text(n[2]), o[2]);
      EXPECT_EQ(IntText(n[3]), o[3]);
      EXPECT_EQ(n[4], o[4]);
      // Only type-2 clippings carry a file alias, and its first two 4-byte words are byte-swapped
      // on the way in. Every other kind is stored with an empty alias.
      EXPECT_EQ(DecodeBase64(Text(n[5])), o[4] == "2" ? SwapAlias(Text(o[5])) : "");

      const auto oldFlavors = Query(OldDatabase(), "SELECT type, \"data\" FROM clippingFlavorTable WHERE clippingPointer=" +
                                                       o[0] + " ORDER BY \"position\"");
      const auto flavors = Store("SELECT ID, type, the_data_b64, the_data_filename FROM clippingFlavorTable "
                                 "WHERE clippingTablePointer=" + n[0] + " ORDER BY ID");
      // Only type-1 clippings bring their flavors along. Other kinds must have no flavor rows at
      // all.
      ASSERT_EQ(flavors.size(), o[4] == "1" ? oldFlavors.size() : 0u);
      // The stored flavors, ordered by ID, are paired with the old ones ordered by position. This
      // relies on the import inserting them in position order.
      for (size_t f = 0; f < flavors.size(); ++f) {
        const std::string oldData = Text(oldFlavors[f][1]);
        const int32_t code = Code32(oldFlavors[f][0]);
        EXPECT_EQ(Code32(flavors[f][1]), code);
        // Only 'utxt' data is expected with its byte pairs swapped; every other type keeps its
        // bytes as they are.
        const std::string expected = code == static_cast<int32_t>(Code("utxt")) ? Swap16(oldData) : oldData;
        // 2048 bytes is the dividing line. A 5000-byte flavor goes to a side file, while data of
        // 2048 bytes or fewer stays base64 in the row with an empty filename column.
        if (expected.size() > 2048) {
          // Large data lies beside the store in a file named by the row's ID.
          EXPECT_EQ(Text(flavors[f][3]), flavors[f][0]);
          EXPECT_EQ(ReadAll(Bundle() / flavors[f][0]), expected);
        } else {
          EXPECT_EQ(Text(flavors[f][3]), "");
          EXPECT_EQ(DecodeBase64(Text(flavors[f][2])), expected);
        }
      }
    }
  }
};

TEST_F(Importer, AppendsEverySetAfterTheStoredOnesAndCleansUp) {
  // Five sets of six clippings, with some flavors large and some clippings files, so that both
  // storage paths and aliases are exercised.
  WriteSample("--seed 7 --sets 5 --clippings 6 --flavors 4 --large-share 0.3 --file-share 0.3");
  SeedStore({{1, "One"}, {2, "Two"}, {3, "Three"}});
  // A copy left by an earlier version's run, with its companions.
  for (const char* name : kLeftoverCopy) WriteAll(Temporary() / name, "left over");
  const std::string before = ReadAll(OldDatabase());

  List<String> names;
  // The pre-filled entry must be gone afterwards: the import replaces the list's contents rather
  // than adding to them.
  names.Append(String("replaced"));
  ASSERT_TRUE(Import(names));

  std::vector<std::string> expectedNames;
  const auto oldSets = Query(OldDatabase(), "SELECT RecID, name FROM clippingSetTable ORDER BY RecID");
  for (const auto& row : oldSets) expectedNames.push_back(row[1] + kSuffix);
  EXPECT_EQ(Names(names), expectedNames);

  std::vector<std::string> expectedSets = {"1|One", "2|Two", "3|Three"};
  // Three seeded sets at 1 to 3, so the old sets must follow at positions 4, 5 and so on, in RecID
  // order.
  for (size_t i = 0; i < expectedNames.size(); ++i) expectedSets.push_back(std::to_string(4 + i) + "|" + expectedNames[i]);
  EXPECT_EQ(StoredSets(), expectedSets);
  for (size_t i = 0; i < oldSets.size(); ++i) ExpectSameSet(oldSets[i][0], static_cast<int32_t>(4 + i));
  // The stored sets keep their clippings.
  EXPECT_EQ(Store("SELECT COUNT(*) FROM clippingTable WHERE name LIKE 'kept in %'")[0][0], "3");

  // The old database is the user's only copy: not a byte changed.
  EXPECT_EQ(ReadAll(OldDatabase()), before);
  // The streamed message runs only when the check fails, which is when the folder still has an
  // entry to name. The temporary folder must be empty: leftovers removed and the import's own copy
  // gone.
  EXPECT_TRUE(fs::is_empty(Temporary())) << (*fs::directory_iterator(Temporary())).path();
  // Both the store and the reader's old database must be closed once the import returns.
  EXPECT_EQ(ClippingDBManagerTPX::PrimaryDatabase, nullptr);
  EXPECT_EQ(v4Storage::clippingsDatabase, nullptr);
  // The settings point at a stored set.
  const auto current = Store("SELECT currentClippingSetPosition FROM clippingsSettingsTable");
  // Each position the settings call current must belong to a set that exists.
  for (const auto& row : current) EXPECT_FALSE(Store("SELECT ID FROM clippingSetTable WHERE the_position=" + row[0]).empty());
}

// A shared temporary folder may hold another user's copy at the old name, of a run still
// going: root, whom the folder's sticky bit does not stop, leaves it too.
TEST_F(Importer, LeavesAnotherUsersCopyInTheTemporaryFolder) {
  // Only root can hand a file to another owner with lchown.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  WriteSample("--seed 5 --sets 2 --clippings 2");
  SeedStore({{1, "One"}});
  for (const char* name : kLeftoverCopy) {
    WriteAll(Temporary() / name, "another user's");
    // Gives each leftover to an owner that is not the running user. The import must then leave
    // these files in place, contents and all.
    ASSERT_EQ(::lchown((Temporary() / name).c_str(), 65534, 65534), 0) << name;
  }
  List<String> names;
  ASSERT_TRUE(Import(names));
  for (const char* name : kLeftoverCopy) EXPECT_EQ(ReadAll(Temporary() / name), "another user's") << name;
}

// The lookups of a set by position and of a clipping by set and position each
// have an index, made and dropped inside the import's transaction; the sets
// are counted once, not once for every set stored.
TEST_F(Importer, ItsLookupIndexesLiveOnlyInsideTheImportTransaction) {
  WriteSample("--seed 3 --sets 4 --clippings 3");
  SeedStore({{1, "One"}});
  std::vector<std::string> trace;
  List<String> names;
  {
    testsupport::ScopedSQLTrace tracing(&trace);
    ASSERT_TRUE(Import(names));
  }
  // Returns the index of the first traced statement at or after from that starts with prefix. It
  // returns trace.size() when there is none, so the ordering checks below fail on a missing
  // statement.
  auto find = [&trace](size_t from, const std::string& prefix) {
    for (size_t i = from; i < trace.size(); ++i) {
      if (trace[i].rfind(prefix, 0) == 0) return i;
    }
    return trace.size();
  };
  const struct {
    const char* index;
    const char* table;
  } kIndexes[] = {{"kepla_migrator_import_clipping_position", "clippingTable"},
                  {"kepla_migrator_import_set_position", "clippingSetTable"}};
  for (const auto& [index, table] : kIndexes) {
    SCOPED_TRACE(index);
    const size_t create = find(0, std::string("CREATE INDEX ") + index + " ON " + table + " ");
    ASSERT_LT(create, trace.size()) << "no index made for the import";
    size_t begin = trace.size();
    // Takes the last BEGIN before the CREATE INDEX, which is the transaction the index was made
    // in.
    for (size_t i = 0; i < create; ++i) {
      if (trace[i] == "BEGIN TRANSACTION") begin = i;
    }
    ASSERT_LT(begin, create) << "the index is made outside the import's transaction";
    // The first COMMIT after that BEGIN must come after the index, or else the index outlived a
    // transaction.
    EXPECT_EQ(find(begin, "COMMIT TRANSACTION") > create, true) << "a commit falls between BEGIN and the index";
    const size_t insert = find(create, std::string("INSERT INTO ") + table);
    const size_t drop = find(create, std::string("DROP INDEX ") + index);
    const size_t commit = find(create, "COMMIT TRANSACTION");
    EXPECT_LT(insert, drop) << "the rows are written while the index is there";
    EXPECT_LT(drop, commit) << "the index must be gone before the commit";
    EXPECT_LT(commit, trace.size());
    // After the import the index must not remain in the store's schema.
    EXPECT_TRUE(Store(std::string("SELECT name FROM sqlite_master WHERE name = '") + index + "'").empty());
  }
  EXPECT_EQ(Names(names).size(), 4u);
  // Four sets are imported, yet the count of stored sets at position 1 or more is queried only
  // once.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "SELECT * FROM clippingSetTable WHERE the_position >= 1"), 1);
}

// The side files' sync comes before the commit that names them: when it
// fails, no COMMIT is sent, the import fails with the sync's error, and the
// store keeps what it held, its own side file included, and nothing else.
TEST_F(Importer, AFailedSyncOfTheSideFilesHoldsTheCommitBack) {
  WriteSample("--seed 7 --sets 3 --clippings 4 --flavors 3 --large-share 0.5");
  SeedStore({{1, "One"}});
  // Adds a second stored set whose single flavor holds 5000 bytes, which is over 2048, so it lies
  // in a side file. The next assertion shows that file is named "2", after the flavor row's ID.
  ClippingDBManagerTPX::Init();
  auto set = std::make_shared<ClippingSet>();
  set->SetBinCount(1);
  auto clipping = std::make_shared<Clipping>(1);
  auto flavor = std::make_shared<ClippingFlavor>();
  const std::string kept(5000, 'k');
  flavor->SetDataAndScrapType(String(kept), OSTypeUtilities::OSType(String("PICT")));
  clipping->AppendFlavor(flavor);
  set->SetClipping(1, clipping);
  ClippingStorageManager::StoreClippingSet(2, set);
  ClippingDBManagerTPX::CloseDatabase();
  importtest::ResetStore();
  // Lists the bundle folder by file name, so the side files can be compared before the import, at
  // the sync and after it.
  const auto entries = [this] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Bundle())) names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> bundleBefore = entries();
  ASSERT_EQ(bundleBefore, (std::set<std::string>{"2", "master.db"}));
  const std::vector<std::string> setsBefore = StoredSets();
  const auto flavorsBefore = Store("SELECT ID, the_data_filename FROM clippingFlavorTable ORDER BY ID");

  std::vector<std::string> trace;
  std::set<std::string> bundleAtSync;
  List<String> names;
  {
    testsupport::ScopedSQLTrace tracing(&trace);
    // Replaces the file-system sync with one that records its place in the SQL trace, notes the
    // bundle's contents and fails with EIO.
    testsupport::ScopedFileSystemSync failing([&](const fs::path&) {
      trace.push_back("sync");
      bundleAtSync = entries();
      ThrowErrno("syncfs", EIO);
    });
    try {
      // The import must throw the sync's IOException. Returning at all, whether true or false,
      // counts as a failure.
      Import(names);
      ADD_FAILURE() << "the import went through";
    } catch (const IOException& e) {
      EXPECT_EQ(e.ErrorNumber, EIO);
      EXPECT_EQ(e.Message, "syncfs: Input/output error");
    }
  }
  const auto sync = std::find(trace.begin(), trace.end(), "sync");
  ASSERT_NE(sync, trace.end()) << "the side files were never synced";
  // At the moment of the sync the bundle must hold at least two more entries than before, showing
  // that side files had been written.
  EXPECT_GT(bundleAtSync.size(), bundleBefore.size() + 1) << "the import wrote no side files";
  EXPECT_EQ(std::find(sync, trace.end(), "COMMIT TRANSACTION"), trace.end()) << "COMMIT sent after a failed sync";
  // After the failure, sets, flavor rows and bundle entries are all as they were. The seeded side
  // file "2" also keeps its 5000 bytes.
  EXPECT_EQ(StoredSets(), setsBefore);
  EXPECT_EQ(Store("SELECT ID, the_data_filename FROM clippingFlavorTable ORDER BY ID"), flavorsBefore);
  EXPECT_EQ(entries(), bundleBefore) << "side files of the failed import were left";
  EXPECT_EQ(ReadAll(Bundle() / "2"), kept);
  EXPECT_EQ(ClippingDBManagerTPX::PrimaryDatabase, nullptr);
}

TEST_F(Importer, AStoreWithGapsKeepsEverySet) {
  // Builds the old database by hand: Alpha with one utf8 clipping and Beta with none.
  fs::create_directories(OldDatabase().parent_path());
  {
    V4File file(OldDatabase());
    file.AddSet(1, 1, "Alpha", 1);
    file.AddClipping(1, 1, 1, "a", 1);
    file.AddFlavor(1, 1, 1, Code("utf8"), "alpha");
    file.AddSet(2, 2, "Beta", 0);
  }
  // Three sets at 1 or more, so the first free count position, 4, is held.
  SeedStore({{1, "One"}, {2, "Two"}, {4, "Four"}});
  List<String> names;
  ASSERT_TRUE(Import(names));
  // New sets go after the highest stored position, 4, so they land at 5 and 6, and the set at 4
  // keeps its clipping.
  EXPECT_EQ(Names(names), (std::vector<std::string>{"Alpha" + kSuffix, "Beta" + kSuffix}));
  EXPECT_EQ(StoredSets(), (std::vector<std::string>{"1|One", "2|Two", "4|Four", "5|Alpha" + kSuffix, "6|Beta" + kSuffix}));
  const auto four = Store(
      "SELECT clippingTable.name FROM clippingTable JOIN clippingSetTable "
      "ON clippingTable.clippingSetTablePointer = clippingSetTable.ID WHERE clippingSetTable.the_position = 4");
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0][0], "kept in Four");
}

// An old database with no sets imports nothing. The outcome then depends on whether the store has
// a set to make current.
TEST_F(Importer, AnOldDatabaseWithoutSets) {
  fs::create_directories(OldDatabase().parent_path());
  { V4File file(OldDatabase()); }
  // Into an empty store there is no set to make current.
  try {
    List<String> names;
    names.Append(String("untouched"));
    Import(names);
    FAIL() << "no exception";
  } catch (const Exceptions::KeplaException& e) {
    EXPECT_EQ(e.Message, "Can not locate a valid clipping set");
  }
  // Clears what the failed run left behind: the store state and the reader's open database. The
  // second import can then run from scratch.
  importtest::ResetStore();
  v4Storage::Finalize();

  SeedStore({{1, "One"}});
  List<String> names;
  names.Append(String("replaced"));
  ASSERT_TRUE(Import(names));
  // With one stored set the import succeeds. The list, which held "untouched", comes back empty,
  // and the store is unchanged.
  EXPECT_TRUE(Names(names).empty());
  EXPECT_EQ(StoredSets(), (std::vector<std::string>{"1|One"}));
}

// One way to spoil an old database. The name is the test's name, make writes the file, and message
// must appear in the exception's text.
struct BadOldDatabase {
  const char* name;
  void (*make)(const fs::path&);
  const char* message;
};

const BadOldDatabase kBadOldDatabases[] = {
    {"RandomBytes", [](const fs::path& p) { WriteAll(p, std::string(3000, '\x17')); }, "not a version-4 database"},
    {"MissingColumn",
     [](const fs::path& p) {
       V4File file(p);
       file.Exec("ALTER TABLE clippingSetTable DROP COLUMN binCount");
     },
     "has no column binCount"},
    {"WrongKind",
     [](const fs::path& p) {
       V4File file(p);
       file.AddSet(1, 1, "fine", 0);
       file.AddSet(2, 2, "bad", 0);
       file.AddClipping(1, 2, 1, "c", 1);
       // Makes previewStyle text in clipping record 1. The error must name that table, column and
       // record.
       file.Exec("UPDATE clippingTable SET previewStyle = 'big'");
     },
     "clippingTable.previewStyle of record 1"},
};

// Rows print as their names, not as raw bytes.
void PrintTo(const BadOldDatabase& row, std::ostream* os) { *os << row.name; }

class RefusesBadOldDatabase : public Importer, public ::testing::WithParamInterface<BadOldDatabase> {};

// Whatever the fault, the import must throw before it writes to the store. The store file, the old
// file and the names list all stay byte for byte, and the leftovers are still cleared.
TEST_P(RefusesBadOldDatabase, BeforeTheStoreIsTouched) {
  SeedStore({{1, "One"}});
  const std::string store = ReadAll(StoreFile());
  fs::create_directories(OldDatabase().parent_path());
  GetParam().make(OldDatabase());
  const std::string before = ReadAll(OldDatabase());
  // An earlier run's copy goes before the conversion is tried.
  for (const char* name : kLeftoverCopy) WriteAll(Temporary() / name, "left over");
  List<String> names;
  names.Append(String("untouched"));
  try {
    Import(names);
    FAIL() << "no exception";
  } catch (const VException& e) {
    EXPECT_NE(e.Message.find(GetParam().message), std::string::npos) << e.Message;
  }
  EXPECT_TRUE(fs::is_empty(Temporary()));
  EXPECT_EQ(Names(names), (std::vector<std::string>{"untouched"}));
  EXPECT_EQ(ClippingDBManagerTPX::PrimaryDatabase, nullptr);
  EXPECT_EQ(ReadAll(StoreFile()), store);
  EXPECT_EQ(ReadAll(OldDatabase()), before);
}

// Uses each row's name as the parameterized test's name. The names contain only letters, as gtest
// requires.
std::string BadName(const ::testing::TestParamInfo<BadOldDatabase>& row) { return row.param.name; }
INSTANTIATE_TEST_SUITE_P(Importer, RefusesBadOldDatabase, ::testing::ValuesIn(kBadOldDatabases), BadName);

TEST_F(Importer, WarningLogsGoToTheTrash) {
  // The process ID makes the log names unique to this run inside the shared program folder.
  const std::string tag = std::to_string(::getpid());
  const fs::path folder = importtest::ProgramFolder();
  // Only names of the form "Warnings_<tag>…" ending in ".log" go to the Trash. The kept list
  // varies the extension, the prefix, the letter case and a trailing ".old".
  const std::vector<std::string> moved = {"Warnings_" + tag + ".log", "Warnings_" + tag + " b.log"};
  const std::vector<std::string> kept = {"Warnings_" + tag + ".txt", "other_" + tag + ".log",
                                         "warnings_" + tag + ".log", "Warnings_" + tag + ".log.old"};
  for (const auto& name : moved) WriteAll(folder / name, "warning " + name);
  for (const auto& name : kept) WriteAll(folder / name, "keep");

  fs::create_directories(OldDatabase().parent_path());
  {
    V4File file(OldDatabase());
    file.AddSet(1, 1, "Only", 0);
  }
  List<String> names;
  // The result is only asserted after the cleanup, so a failed import does not leave files behind
  // in the program folder.
  const bool imported = Import(names);
  for (const auto& name : kept) {
    EXPECT_TRUE(fs::exists(folder / name)) << name;
    fs::remove(folder / name);
  }
  for (const auto& name : moved) fs::remove(folder / name);  // when the test fails
  ASSERT_TRUE(imported);
  for (const auto& name : moved) {
    // Each moved log keeps its content in the Trash's files folder. Beside it is a .trashinfo file
    // with the Trash Info header and a deletion date.
    EXPECT_EQ(ReadAll(TrashFiles() / name), "warning " + name);
    const std::string info = ReadAll(TrashInfo() / (name + ".trashinfo"));
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
  }
}

}  // namespace

namespace {

// Runs the command with all output discarded. It returns the exit status, or -1 when the shell did
// not exit normally.
int Shell(const std::string& command) {
  const int status = std::system((command + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleBuilder, SameSeedSameFileWithTheContentItPromises) {
  v4fixture::ScratchDir dir("sample");
  const std::string tool = std::string("'") + MAKE_V4_SAMPLE + "'";
  const std::string sizes = " --sets 4 --clippings 8 --flavors 5 --large-share 0.2 --file-share 0.25";
  EXPECT_EQ(Shell(tool + " --help"), 0);
  // Without --folder or --output the tool has nowhere to write and must fail.
  EXPECT_NE(Shell(tool + sizes), 0);  // no place to write
  ASSERT_EQ(Shell(tool + " --seed 9 --folder '" + dir.Path().string() + "'" + sizes), 0);
  const fs::path file = dir / "Kepla Clippings.clipdb" / "Clippings Database";
  const std::string first = ReadAll(file);
  // An existing database is replaced only when asked.
  EXPECT_NE(Shell(tool + " --seed 10 --output '" + file.string() + "'" + sizes), 0);
  EXPECT_EQ(ReadAll(file), first);
  // With --force the file is rewritten, and the same seed gives the same bytes as before.
  ASSERT_EQ(Shell(tool + " --seed 9 --force --output '" + file.string() + "'" + sizes), 0);
  EXPECT_EQ(ReadAll(file), first);

  // user_version 1 marks the format-1 database that the importer converts.
  EXPECT_EQ(Query(file, "PRAGMA user_version")[0][0], "1");
  // One set without clippings, and set positions with a gap.
  EXPECT_EQ(Query(file, "SELECT COUNT(*) FROM clippingSetTable WHERE RecID NOT IN "
                        "(SELECT clippingSetPointer FROM clippingTable)")[0][0], "1");
  // The highest set position exceeds the number of sets only if at least one position is skipped.
  EXPECT_EQ(Query(file, "SELECT MAX(\"position\") > COUNT(*) FROM clippingSetTable")[0][0], "1");
  // Bins with gaps: some set has fewer clippings than its highest position.
  EXPECT_FALSE(Query(file, "SELECT clippingSetPointer FROM clippingTable GROUP BY clippingSetPointer "
                           "HAVING MAX(\"position\") > COUNT(*)").empty());
  // Aliases start with a big-endian creator code; text comes in the old encodings.
  for (const auto& row : Query(file, "SELECT hex(substr(fileAlias, 1, 4)) FROM clippingTable WHERE type = 2")) {
    EXPECT_EQ(row[0], "70727677");
  }
  for (const char* code : {"utxt", "utf8", "TEXT", "PNGf"}) {
    EXPECT_FALSE(Query(file, "SELECT 1 FROM clippingFlavorTable WHERE type = " + std::to_string(Code(code))).empty())
        << code;
  }
  EXPECT_FALSE(Query(file, "SELECT 1 FROM clippingFlavorTable WHERE length(\"data\") > 2048").empty());
  EXPECT_FALSE(Query(file, "SELECT 1 FROM clippingSetTable WHERE instr(name, '\"') > 0").empty());
  EXPECT_FALSE(Query(file, "SELECT 1 FROM clippingSetTable WHERE hex(name) GLOB '*C3*'").empty());  // UTF-8 letters
  // The kit takes it as a sound format-1 database.
  EXPECT_NO_THROW(Valentina::Convert_1_2(FolderItem::FromPath(file), FolderItem::FromPath(dir / "copy"), true, "", "", 0));
}

}  // namespace
