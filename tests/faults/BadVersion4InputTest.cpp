// Broken and hostile version-4 files: none may crash the migrator, and none may change
// the store except by a complete, correct import.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "support/FaultSupport.h"
#include "support/Query.h"

namespace {

using namespace faults;
using testsupport::Access;
using testsupport::Execute;
using testsupport::Query;
using testsupport::SQLiteFile;

// Fails and Imports are checked against the run. Either lets the migrator choose, and only the
// checks for the outcome it chose apply.
enum class Outcome { Fails, Imports, Either };

// One hostile file with the outcome it must have. It is named in test output through PrintTo and
// the instantiation's name generator.
struct BadInput {
  const char* name;
  // Writes the version-4 file; `sample` is a small well-formed one to start from.
  std::function<void(const fs::path& file, const fs::path& sample)> make;
  Outcome outcome;
  // Such inputs are skipped under AddressSanitizer, where a failed allocation ends the process.
  bool exhaustsMemory = false;  // asks for more memory than the machine has
};

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer is detected through GCC's predefined macro or Clang's __has_feature; with
// neither, it counts as off.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

void PrintTo(const BadInput& input, std::ostream* os) { *os << input.name; }

// trunc replaces any earlier content whole.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Seeded, so each case writes the same bytes on every run. The low byte of each draw fills one
// byte.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// The sample changed by SQL statements.
std::function<void(const fs::path&, const fs::path&)> Edited(std::string sql) {
  // Each case starts from a fresh copy of the sample, overwritten, so no case sees another's
  // edits.
  return [sql](const fs::path& file, const fs::path& sample) {
    fs::copy_file(sample, file, fs::copy_options::overwrite_existing);
    Execute(file, sql);
  };
}

// The sample is ignored: the file is exactly these bytes.
std::function<void(const fs::path&, const fs::path&)> Bytes(std::string bytes) {
  return [bytes](const fs::path& file, const fs::path&) { WriteBytes(file, bytes); };
}

// Statements that give the first set, clipping or flavor (by record) new values.
const std::string kFirstSet = " WHERE RecID=(SELECT min(RecID) FROM clippingSetTable)";
// type=1 picks data clippings and type=2 file clippings. The flavor selector picks from the
// flavors of the first data clipping.
const std::string kFirstDataClipping = " WHERE RecID=(SELECT min(RecID) FROM clippingTable WHERE type=1)";
const std::string kFirstFileClipping = " WHERE RecID=(SELECT min(RecID) FROM clippingTable WHERE type=2)";
const std::string kFirstFlavor =
    " WHERE RecID=(SELECT min(RecID) FROM clippingFlavorTable WHERE clippingPointer=(SELECT min(RecID) FROM "
    "clippingTable WHERE type=1))";
// The flavor type written in FiftyMegabyteFlavorIsStoredWhole.
constexpr int64_t kPNGf = 0x504E4766;

// Cases run from bytes that are no database at all, through SQLite files of the wrong layout or
// version, to well-formed files with bad values in single rows.
const BadInput kInputs[] = {
    {"EmptyFile", Bytes(""), Outcome::Fails},
    {"RandomBytes", Bytes(RandomBytes(64 * 1024, 1)), Outcome::Fails},
    {"SQLiteHeaderThenRandomBytes", Bytes(std::string("SQLite format 3", 16) + RandomBytes(32 * 1024, 2)),
     Outcome::Fails},
    {"TruncatedSQLiteFile",
     [](const fs::path& file, const fs::path& sample) {
       // Keeps the first half of the sample's bytes: the header is intact but later pages are
       // missing.
       const std::string bytes = ReadFile(sample);
       WriteBytes(file, bytes.substr(0, bytes.size() / 2));
     },
     Outcome::Fails},
    {"SQLiteFileOfAnotherLayout",
     [](const fs::path& file, const fs::path&) {
       // Built from nothing: a SQLite file with its own user_version and table, and none of the
       // expected tables.
       Execute(file,
               "PRAGMA user_version=1; CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
               "INSERT INTO notes(body) VALUES('not clippings');");
     },
     Outcome::Fails},
    {"AlreadyConvertedFormat", Edited("PRAGMA user_version=2;"), Outcome::Fails},
    {"MissingTable", Edited("DROP TABLE clippingFlavorTable;"), Outcome::Fails},
    {"MissingColumn",
     Edited("ALTER TABLE clippingTable RENAME TO old; CREATE TABLE clippingTable(RecID INTEGER PRIMARY KEY,"
            " clippingSetPointer INTEGER, \"position\" INTEGER, creationDateTime TEXT, modificationDateTime TEXT,"
            " name BLOB, type INTEGER, fileAlias BLOB); INSERT INTO clippingTable SELECT RecID, clippingSetPointer,"
            " \"position\", creationDateTime, modificationDateTime, name, type, fileAlias FROM old; DROP TABLE old;"),
     Outcome::Fails},
    {"TextForSetPosition", Edited("UPDATE clippingSetTable SET \"position\"='second'" + kFirstSet), Outcome::Fails},
    {"TextForClippingPosition", Edited("UPDATE clippingTable SET \"position\"='third'" + kFirstDataClipping),
     Outcome::Fails},
    {"TextForFlavorType", Edited("UPDATE clippingFlavorTable SET type='utxt'" + kFirstFlavor), Outcome::Fails},
    {"TextForBinCount", Edited("UPDATE clippingSetTable SET binCount='many'" + kFirstSet), Outcome::Fails},
    {"NegativeSetPosition", Edited("UPDATE clippingSetTable SET \"position\"=-7" + kFirstSet), Outcome::Either},
    {"NegativeClippingPosition", Edited("UPDATE clippingTable SET \"position\"=-3" + kFirstDataClipping),
     Outcome::Either},
    {"NegativeFlavorPosition",
     Edited("UPDATE clippingFlavorTable SET \"position\"=-1" + kFirstFlavor), Outcome::Either},
    // A set's bin list is sized from the file: one that cannot be had fails the import.
    {"HugeClippingPosition", Edited("UPDATE clippingTable SET \"position\"=2147483647" + kFirstDataClipping),
     Outcome::Fails, true},
    {"HugeBinCount", Edited("UPDATE clippingSetTable SET binCount=2147483647" + kFirstSet), Outcome::Fails, true},
    {"HugeSetPosition", Edited("UPDATE clippingSetTable SET \"position\"=2147483647" + kFirstSet), Outcome::Either},
    {"PositionBeyond32Bits", Edited("UPDATE clippingTable SET \"position\"=1099511627776" + kFirstDataClipping),
     Outcome::Either},
    {"InvalidDates",
     Edited("UPDATE clippingSetTable SET creationDateTime='not a date', modificationDateTime='2009-02-30 25:61:99'" +
            kFirstSet + "; UPDATE clippingTable SET creationDateTime='', modificationDateTime=NULL" +
            kFirstDataClipping + "; UPDATE clippingTable SET creationDateTime='0000-00-00 00:00:00'" +
            kFirstFileClipping),
     Outcome::Either},
    {"NamesWithQuotes",
     Edited("UPDATE clippingSetTable SET name=CAST('It''s \"quoted\"''); DROP TABLE clippingSetTable; --' AS BLOB)" +
            kFirstSet + "; UPDATE clippingTable SET name=CAST('\"'' OR 1=1 --' AS BLOB)" + kFirstDataClipping),
     Outcome::Imports},
    {"NulBytes",
     Edited("UPDATE clippingSetTable SET name=x'4265666f726500416674657200'" + kFirstSet +
            "; UPDATE clippingTable SET name=x'00436c697000'" + kFirstDataClipping +
            "; UPDATE clippingFlavorTable SET \"data\"=x'0000410000420000'" + kFirstFlavor),
     // Names reach the store bound, so a NUL is a byte like any other.
     Outcome::Imports},
    {"InvalidUTF8",
     Edited("UPDATE clippingSetTable SET name=x'C328A0A1FFFE2066726F6D'" + kFirstSet +
            "; UPDATE clippingTable SET name=x'E28228F09F9280C0AF'" + kFirstDataClipping +
            "; UPDATE clippingFlavorTable SET \"data\"=x'D800DC00D8FF41'" + kFirstFlavor),
     Outcome::Imports},
    {"NullValues",
     Edited("UPDATE clippingSetTable SET name=NULL, binCount=NULL" + kFirstSet +
            "; UPDATE clippingTable SET name=NULL, previewStyle=NULL" + kFirstDataClipping +
            "; UPDATE clippingTable SET fileAlias=NULL" + kFirstFileClipping +
            "; UPDATE clippingFlavorTable SET \"data\"=NULL" + kFirstFlavor),
     Outcome::Either},
    {"ShortFileAlias", Edited("UPDATE clippingTable SET fileAlias=x'0102'" + kFirstFileClipping), Outcome::Either},
    {"ClippingOfUnknownKind", Edited("UPDATE clippingTable SET type=200" + kFirstDataClipping), Outcome::Either},
};

// Counts in the version-4 file: what a complete import adds.
struct OldCounts {
  // These counts are what KeptAndGrew expects each store table to gain on success.
  size_t sets = 0;
  size_t clippings = 0;
  size_t flavors = 0;  // of data clippings
  std::vector<std::string> setNames;  // in record order
};

// Read from the old file after the case has written it, so edits and broken files are counted as
// they stand.
OldCounts Count(const fs::path& file) {
  // What the file cannot give stays empty.
  OldCounts counts;
  // The number of names also gives the set count.
  counts.setNames = Query(file, "SELECT name FROM clippingSetTable ORDER BY RecID");
  counts.sets = counts.setNames.size();
  auto count = [&](const char* sql) {
    const std::vector<std::string> rows = Query(file, sql);
    // Parses the first row as the count. No row gives 0.
    return rows.empty() ? size_t{0} : static_cast<size_t>(std::stoull(rows[0]));
  };
  counts.clippings = count("SELECT count(*) FROM clippingTable");
  counts.flavors = count(
      "SELECT count(*) FROM clippingFlavorTable WHERE clippingPointer IN (SELECT RecID FROM clippingTable WHERE "
      "type=1)");
  return counts;
}

// The stored set names at positions 1 and up, in position order.
std::vector<std::string> StoredSetNames(const ScratchHome& home) {
  // Ordering by position lets the test check that imported sets follow the ones already stored.
  return Query(home.Store(), "SELECT name FROM clippingSetTable WHERE the_position>=1 ORDER BY the_position");
}

using testsupport::ListedNames;

class BadVersion4Input : public ::testing::TestWithParam<BadInput> {};

// The store is filled, the hostile file is placed where the migrator looks, and the run must end
// cleanly. It either imports the whole file or leaves the store, the old file and side files
// unchanged and writes a crash log.
TEST_P(BadVersion4Input, NeitherCrashesNorChangesTheStoreExceptByACompleteImport) {
  const BadInput& input = GetParam();
  if (input.exhaustsMemory && kAddressSanitizer) {
    GTEST_SKIP() << "under AddressSanitizer a failed operator new ends the process instead of throwing";
  }
  ScratchHome home(std::string("bad-") + input.name);
  // The store already holds sets, so a failure can be shown to keep them and a success to add
  // after them.
  ASSERT_NO_FATAL_FAILURE(FillStore(home, {"--sets", "2", "--clippings", "3", "--seed", "4"}));
  const fs::path sample = home.Root() / "sample.db";
  // The sample is made apart from the store, with a fixed seed, so each edit hits the same rows on
  // every run.
  ASSERT_NO_FATAL_FAILURE(
      MakeSample({"--output", sample.string(), "--sets", "3", "--clippings", "4", "--file-share", "0.3", "--seed", "8"}));
  fs::create_directories(home.OldFolder());
  const fs::path oldFile = home.OldFolder() / "Clippings Database";
  ASSERT_NO_FATAL_FAILURE(input.make(oldFile, sample));
  // Bytes, counts, store dump, set names and crash logs are all taken before the run, so each can
  // be compared after it.
  const std::string oldBytes = ReadFile(oldFile);
  const OldCounts old = Count(oldFile);
  const Snapshot before = DumpStore(home);
  const std::vector<std::string> namesBefore = StoredSetNames(home);
  const std::set<fs::path> logsBefore = CrashLogs(home);

  Launch launch = MigratorLaunch();
  launch.timeoutSeconds = 240;  // the 50 MB flavor under the sanitizers
  const Result run = RunToEnd(home, launch);
  // A crash or a hang fails here, before any other check.
  ASSERT_TRUE(EndedCleanly(run));
  // The old file is never written, whatever the outcome.
  EXPECT_TRUE(SameBytes(oldBytes, oldFile));

  // The outcome is read from the program's output and printed, so Either cases show which one
  // happened.
  const bool imported = Has(run.out, kSuccess);
  std::printf("%s: %s\n", input.name, imported ? "imported" : "import failed");
  if (input.outcome != Outcome::Either) {
    // On failure only the last 600 characters of output are shown. A 1000-character output is
    // shown from character 400 on.
    EXPECT_EQ(imported, input.outcome == Outcome::Imports) << run.out.substr(run.out.size() > 600 ? run.out.size() - 600 : 0)
                                                           << run.err;
  }
  // A failed import needs a failure line, the store exactly as dumped before, no leftover unnamed
  // side files, and a new crash log with a cause.
  if (!imported) {
    EXPECT_TRUE(Has(run.out, kFailure)) << run.out;
    EXPECT_TRUE(SameStore(before, DumpStore(home)));
    EXPECT_EQ(UnnamedFiles(home), std::vector<std::string>{}) << "side files of the failed import were left";
    EXPECT_NE(NewCrashCause(home, logsBefore), "") << "no crash log";
    return;
  }

  // A success must be the whole old file, every name as it was plus the suffix.
  const Snapshot after = DumpStore(home);
  // On success each table kept its rows and grew by exactly what the old file holds: its sets, its
  // clippings, and the flavors of its data clippings.
  EXPECT_TRUE(KeptAndGrew(before, after,
                          {{"clippingSetTable", old.sets}, {"clippingTable", old.clippings},
                           {"clippingFlavorTable", old.flavors}}));
  // No flavor row in the dump may carry the "file missing" mark after a successful import.
  for (const std::string& row : after.tables.at("clippingFlavorTable")) {
    EXPECT_FALSE(Has(row, "|file missing")) << row.substr(0, 200);
  }
  // Expected order: the existing names, then each old set's name with " (from Kepla 4)" appended,
  // in record order.
  std::vector<std::string> expected = namesBefore;
  for (const std::string& name : old.setNames) expected.push_back(name + " (from Kepla 4)");
  EXPECT_EQ(StoredSetNames(home), expected);
  const std::vector<std::string> stored = StoredSetNames(home);
  // The list shows each new name in its visible form, one line each.
  std::vector<std::string> shown;
  // Starts after the names that were already there. min gives an empty range if fewer names are
  // stored than before.
  for (size_t i = std::min(namesBefore.size(), stored.size()); i < stored.size(); ++i) {
    // Escaped line breaks keep each listed name on one output line, whatever bytes it holds.
    shown.push_back(VisibleText(stored[i], LineBreaks::kEscaped));
  }
  EXPECT_EQ(ListedNames(run.out), shown);
  // A success leaves no new crash log.
  EXPECT_TRUE(NewCrashCause(home, logsBefore).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadVersion4Input, ::testing::ValuesIn(kInputs),
                         [](const auto& row) { return std::string(row.param.name); });

// A set table that is a view over an endless query would keep the format check busy for
// ever: refused at once, as any file that is not a version-4 database.
TEST(BadVersion4InputEndless, SetTableAsAnEndlessViewFailsAtOnce) {
  ScratchHome home("bad-endless-view");
  ASSERT_NO_FATAL_FAILURE(FillStore(home, {"--sets", "2", "--clippings", "3", "--seed", "4"}));
  ASSERT_NO_FATAL_FAILURE(MakeSample({"--folder", home.Config().string(), "--sets", "2", "--seed", "6"}));
  const fs::path oldFile = home.OldFolder() / "Clippings Database";
  // Replaces the set table with a recursive view that never ends. Reading its rows would never
  // finish, so the migrator must refuse it for being a view.
  ASSERT_NO_FATAL_FAILURE(
      Execute(oldFile,
              "DROP TABLE clippingSetTable; CREATE VIEW clippingSetTable AS WITH RECURSIVE n(i) AS (SELECT 1 UNION "
              "ALL SELECT i + 1 FROM n) SELECT i AS RecID, i AS \"position\", '2005-01-01 00:00:00' AS "
              "creationDateTime, '2005-01-01 00:00:00' AS modificationDateTime, CAST('XXXX' AS BLOB) AS name, "
              "0 AS binCount FROM n"));
  const std::string oldBytes = ReadFile(oldFile);
  const Snapshot before = DumpStore(home);
  const std::set<fs::path> logsBefore = CrashLogs(home);

  Launch launch = MigratorLaunch();
  // 60 seconds instead of 240: the refusal should come at once, and a hang would fail the
  // clean-end check.
  launch.timeoutSeconds = 60;
  const Result run = RunToEnd(home, launch);
  ASSERT_TRUE(EndedCleanly(run));
  EXPECT_TRUE(Has(run.out, kFailure)) << run.out;
  EXPECT_TRUE(SameStore(before, DumpStore(home)));
  EXPECT_TRUE(SameBytes(oldBytes, oldFile));
  // The crash log's cause must name the view as the reason.
  EXPECT_TRUE(Has(NewCrashCause(home, logsBefore), "is a view, not a table")) << NewCrashCause(home, logsBefore);
}

// The 50 MB flavor arrives whole, as a side file of the store.
TEST(BadVersion4InputLarge, FiftyMegabyteFlavorIsStoredWhole) {
  ScratchHome home("bad-large-flavor");
  ASSERT_NO_FATAL_FAILURE(MakeSample({"--folder", home.Config().string(), "--sets", "1", "--clippings", "2",
                                      "--file-share", "0", "--seed", "2"}));
  const fs::path oldFile = home.OldFolder() / "Clippings Database";
  // Seeded, so the stored copy can be compared byte for byte.
  const std::string blob = RandomBytes(50 * 1024 * 1024, 3);
  // The blob is bound as a parameter rather than written into the SQL text.
  SQLiteFile(oldFile, Access::kReadWrite)
      .Run("UPDATE clippingFlavorTable SET type=" + std::to_string(kPNGf) + ", \"data\"=?" + kFirstFlavor,
           {SQLValue::Blob(blob)});
  Launch launch = MigratorLaunch();
  launch.timeoutSeconds = 240;
  const Result run = RunToEnd(home, launch);
  ASSERT_TRUE(EndedCleanly(run));
  ASSERT_TRUE(Has(run.out, kSuccess)) << run.out;
  int whole = 0;
  // Side files are every entry of the store bundle except master.db. The size check comes first,
  // then the bytes must equal the blob.
  for (const auto& entry : fs::directory_iterator(StoreBundle(home))) {
    if (entry.path().filename() != "master.db" && fs::file_size(entry.path()) == blob.size()) {
      whole += ReadFile(entry.path()) == blob ? 1 : 0;
    }
  }
  // Exactly one match: the flavor is stored whole and only once.
  EXPECT_EQ(whole, 1);
}

}  // namespace
