// The old file's refusals: what is no sound format-1 database is named, and no copy is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/v4kit/KitTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kittest;

// One row of the refusal table; each row's name becomes the test's name, so names must be unique
// and use only letters, digits and underscores.
struct Refusal {
  const char* name;
  // Writes the would-be old database at the path.
  void (*make)(const fs::path&);
  // Matched as a substring, so it may hold just the distinctive part of the whole message.
  const char* message;  // a part of the exception's message
};

// Writes a sound file large enough to span many pages (40 flavors of 3000 bytes, over 120000 bytes
// of data), then cuts it to half its length plus 100. The check is expected to report it as
// damaged.
void TruncatedFile(const fs::path& path) {
  {
    // The inner scope ends the V4File before the file is cut, so the cut applies to the file as it
    // was written.
    V4File file(path);
    file.AddSet(1, 1, "Work", 0);
    for (int i = 1; i <= 40; ++i) file.AddFlavor(i, 1, i, 1, std::string(3000, static_cast<char>('a' + i % 26)));
  }
  // For example, a 200000-byte file becomes 100100 bytes, so the later half of its pages is gone.
  fs::resize_file(path, fs::file_size(path) / 2 + 100);
}

// Each row breaks the old file in one way. The expected message names what is wrong, down to the
// table, column, record number and value, so the check must stop at the first fault it meets.
const Refusal kRefusals[] = {
    {"MissingFile", [](const fs::path&) {}, "does not exist"},
    {"EmptyFile", [](const fs::path& p) { WriteAll(p, ""); }, "is empty"},
    {"RandomBytes", [](const fs::path& p) { WriteAll(p, std::string(4096, '\x5a')); }, "not a version-4 database"},
    {"Truncated", TruncatedFile, "damaged"},
    {"AnotherSQLiteFile",
     [](const fs::path& p) {
       // Built with 0 and false plus a table of its own; the check reports its format as 0.
       V4File file(p, 0, false);
       file.Exec("CREATE TABLE notes(id INTEGER, body TEXT)");
     },
     "its format is 0"},
    {"AlreadyConverted", [](const fs::path& p) { V4File file(p, 2); }, "its format is 2"},
    {"MissingTable",
     [](const fs::path& p) {
       V4File file(p);
       file.Exec("DROP TABLE clippingFlavorTable");
     },
     "no table clippingFlavorTable"},
    {"SetTableIsAView",
     [](const fs::path& p) {
       V4File file(p);
       file.AddSet(1, 1, "Work", 0);
       // The rows stay in a real table under another name, so only the kind of the
       // clippingSetTable entry differs.
       file.Exec("ALTER TABLE clippingSetTable RENAME TO stored; CREATE VIEW clippingSetTable AS SELECT * FROM stored");
     },
     "The database's clippingSetTable is a view, not a table"},
    {"FlavorTableIsVirtual",
     [](const fs::path& p) {
       V4File file(p);
       file.Exec("DROP TABLE clippingFlavorTable; CREATE VIRTUAL TABLE clippingFlavorTable USING "
                 "fts4(RecID, clippingPointer, \"position\", type, \"data\")");
     },
     "The database's clippingFlavorTable is a virtual table, not a table"},
    {"MissingColumn",
     [](const fs::path& p) {
       V4File file(p);
       file.Exec("ALTER TABLE clippingTable DROP COLUMN fileAlias");
     },
     "table clippingTable has no column fileAlias"},
    {"TextPosition",
     [](const fs::path& p) {
       V4File file(p);
       // Puts the text 'one' in the position column, where the check wants an integer.
       file.Exec("INSERT INTO clippingSetTable VALUES(1, 'one', '2005-01-01 00:00:00', '2005-01-01 00:00:00', 'x', 0)");
     },
     "clippingSetTable.position of record 1 holds a text value where a long value belongs"},
    {"NullDate",
     [](const fs::path& p) {
       V4File file(p);
       file.Exec("INSERT INTO clippingSetTable VALUES(4, 1, NULL, '2005-01-01 00:00:00', 'x', 0)");
     },
     "clippingSetTable.creationDateTime of record 4 holds a NULL value"},
    {"BadDateText",
     [](const fs::path& p) {
       V4File file(p);
       file.AddSet(1, 1, "x", 0);
       // The date lacks a time part, so the check refuses the whole text.
       file.AddClipping(9, 1, 1, "c", 1, "", 1, "2005-01-01", "2005-01-01 00:00:00");
     },
     "clippingTable.creationDateTime of record 9 holds the text \"2005-01-01\", which is not a date-time"},
    {"NumberAsName",
     [](const fs::path& p) {
       V4File file(p);
       // The name column takes blobs; an integer there is refused even though SQLite stores it
       // without complaint.
       file.Exec("INSERT INTO clippingSetTable VALUES(2, 1, '2005-01-01 00:00:00', '2005-01-01 00:00:00', 42, 0)");
     },
     "clippingSetTable.name of record 2 holds an integer value"},
    {"KindOutOfByteRange",
     [](const fs::path& p) {
       V4File file(p);
       file.AddSet(1, 1, "x", 0);
       // 300 is above 255, the largest byte value.
       file.AddClipping(3, 1, 1, "c", 300);
     },
     "clippingTable.type of record 3 holds the value 300, which is out of range for a byte value"},
    {"NegativeFlavorCode",
     [](const fs::path& p) {
       V4File file(p);
       file.AddFlavor(5, 1, 1, 0, "d");
       // The flavor is written with type 0, then set to -1, which no unsigned value can hold.
       file.Exec("UPDATE clippingFlavorTable SET type = -1");
     },
     "clippingFlavorTable.type of record 5 holds the value -1, which is out of range for an unsigned long value"},
};

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& row) { return row.param.name; }

// Rows print as their names, not as raw bytes.
void PrintTo(const Refusal& row, std::ostream* os) { *os << row.name; }

class ConvertRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ConvertRefuses, WithAClearMessageAndNoCopy) {
  ScratchDir dir("v4bad");
  const fs::path old = dir / "Clippings Database";
  GetParam().make(old);
  // MissingFile leaves nothing at the path. Recording whether the file existed lets the test check
  // that a refusal never creates the old file.
  const bool existed = fs::exists(old);
  const std::string before = existed ? ReadAll(old) : "";
  try {
    Convert(old, dir / "copy");
    FAIL() << "no exception";
  } catch (const VException& e) {
    EXPECT_NE(e.Message.find(GetParam().message), std::string::npos) << e.Message;
  }
  // Any refusal leaves no copy, not even a partial one.
  EXPECT_FALSE(fs::exists(dir / "copy"));
  EXPECT_EQ(fs::exists(old), existed);
  if (existed) {
    EXPECT_EQ(ReadAll(old), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Valentina, ConvertRefuses, ::testing::ValuesIn(kRefusals),
                         RefusalName);

}  // namespace
