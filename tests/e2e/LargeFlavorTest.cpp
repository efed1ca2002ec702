// A set is read whole, so the import's memory follows the set; a large flavor
// must add no more than one passing copy of itself to that, and a declared bin
// count or a high bin position nothing at all.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/MigratorRunner.h"
#include "support/Query.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = 1024 * 1024;

// Gives the first `count` flavors of the data clippings, in clipping order,
// each `size` bytes; the first of them is a "utxt" flavor, whose bytes are
// swapped on reading.
void Enlarge(const fs::path& db, int count, size_t size) {
  const testsupport::SQLiteFile file(db, testsupport::Access::kReadWrite);
  const std::vector<testsupport::SQLRow> flavors =
      file.Rows("SELECT f.RecID, f.type FROM clippingFlavorTable f JOIN clippingTable t ON "
                "f.clippingPointer = t.RecID WHERE t.type = 1 ORDER BY t.RecID, f.\"position\"");
  ASSERT_GE(static_cast<int>(flavors.size()), count);
  if (count > 0) {
    ASSERT_EQ(flavors[0][1].integer, 0x75747874);  // 'utxt'
  }
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  testsupport::SQLRow values = {SQLValue::Blob(std::move(bytes)), SQLValue::Null()};
  for (int k = 0; k < count; ++k) {
    values[1] = SQLValue::Integer(flavors[static_cast<size_t>(k)][0].integer);
    file.Run("UPDATE clippingFlavorTable SET data = ? WHERE RecID = ?", values);
  }
}

void Exec(const fs::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

// A sample of `clippings` data clippings of `perClipping` flavors each, whose
// first `flavors` flavors are large, changed by `edit` when it is given.
struct Case {
  const char* name;
  int clippings;
  int perClipping;
  int flavors;
  const char* edit = nullptr;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LargeFlavors : public ::testing::TestWithParam<Case> {};

TEST_P(LargeFlavors, PeakMemoryIsTheSetPlusOneFlavor) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own memory (shadow, quarantine) is not the program's";
#endif
  // Larger than the bound's slack, so one more copy of a flavor shows.
  const size_t size = 80 * kMiB;
  {
    e2e::ScratchHome home(std::string("large-") + GetParam().name);
    const std::string command = std::string("'") + MAKE_V4_SAMPLE_PATH + "' --folder '" + home.Config().string() +
                                "' --sets 1 --clippings " + std::to_string(GetParam().clippings) +
                                " --flavors " + std::to_string(GetParam().perClipping) +
                                " --large-share 0 --file-share 0 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path old = home.OldFolder() / "Clippings Database";
    Enlarge(old, GetParam().flavors, size);
    if (GetParam().edit) Exec(old, GetParam().edit);
    const e2e::Result result = e2e::Run(home, {"--dialogs=terminal"}, {"1"});
    ASSERT_NE(result.out.find("Import from Kepla 4 was successful"), std::string::npos) << result.out;
  }
  // The home's namespace has ended: every process of it is counted.
  struct rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  const size_t peak = static_cast<size_t>(usage.ru_maxrss) * 1024;
  // The set's data, its largest flavor, 64 MiB and 1 KiB a clipping.
  const size_t largest = GetParam().flavors > 0 ? size : 0;
  const size_t bound = static_cast<size_t>(GetParam().flavors) * size + largest + 64 * kMiB +
                       static_cast<size_t>(GetParam().clippings) * 1024;
  EXPECT_LE(peak, bound) << "peak " << peak / kMiB << " MiB, bound " << bound / kMiB << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Import, LargeFlavors,
                         ::testing::Values(Case{"One", 2, 4, 1}, Case{"FourInOneClipping", 2, 4, 4},
                                           Case{"FourClippingsOfOne", 4, 1, 4},
                                           Case{"BinCountOfFortyMillion", 1, 1, 0,
                                                "UPDATE clippingSetTable SET binCount=40000000"},
                                           Case{"ClippingAtBinFortyMillion", 1, 1, 0,
                                                "UPDATE clippingTable SET \"position\"=40000000"},
                                           Case{"BinCountNearTheLimit", 1, 1, 0,
                                                "UPDATE clippingSetTable SET binCount=2147483646"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
