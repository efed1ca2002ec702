// The SQLite core: date-time shapes, file URIs and the error conversion.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/sql/SQLiteCore.h"
#include "support/V4Fixture.h"

namespace {

using sqlitecore::DateTimeForm;

// One table row: the text, and whether each parse form accepts it.
struct DateCase {
  const char* name;
  const char* text;
  bool exact;  // accepted as DateTimeForm::Exact
  bool lenient;  // accepted as DateTimeForm::DateOrDateTime
};

// Failure messages show the row's name instead of its raw fields.
void PrintTo(const DateCase& row, std::ostream* os) { *os << row.name; }

// Exact needs a full date and time, with an optional fraction. DateOrDateTime also takes a date
// alone, a bare dot or trailing text after the seconds. Neither takes an hour without minutes or
// slash separators.
const DateCase kDates[] = {
    {"DateAndTime", "2005-03-04 05:06:07", true, true},
    {"Fraction", "2005-03-04 05:06:07.25", true, true},
    {"DotWithoutDigits", "2005-03-04 05:06:07.", false, true},
    {"TrailingText", "2005-03-04 05:06:07Z", false, true},
    {"DateAlone", "2005-03-04", false, true},
    {"DateAndHourOnly", "2005-03-04 05", false, false},
    {"SlashSeparators", "2005/03/04 05:06:07", false, false},
    {"Empty", "", false, false},
};

class ParseDateTime : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDateTime, AcceptsOnlyItsForm) {
  const DateCase& c = GetParam();
  const auto exact = sqlitecore::ParseDateTime(c.text, DateTimeForm::Exact);
  EXPECT_EQ(exact.has_value(), c.exact);
  EXPECT_EQ(sqlitecore::ParseDateTime(c.text, DateTimeForm::DateOrDateTime).has_value(), c.lenient);
  // Every exactly accepted text spells the same instant, so one field list serves them all; the
  // fraction is not compared.
  if (exact) {
    EXPECT_EQ((std::vector<int32_t>{exact->year, exact->month, exact->day, exact->hour, exact->minute, exact->second}),
              (std::vector<int32_t>{2005, 3, 4, 5, 6, 7}));
  }
}

// Each instantiated test is named after its row.
INSTANTIATE_TEST_SUITE_P(SQLiteCore, ParseDateTime, ::testing::ValuesIn(kDates),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SQLiteCore, ThrowMapsOutOfMemoryAndElseTheCallersKind) {
  // The extended code keeps SQLITE_NOMEM in its low byte, so both must map to OutOfMemoryException
  // whatever type is asked for.
  constexpr int kNoMem = SQLITE_NOMEM, kNoMemExtended = (1 << 8) | SQLITE_NOMEM, kBusy = SQLITE_BUSY;
  EXPECT_THROW(sqlitecore::Throw(kNoMem, "m"), OutOfMemoryException);
  EXPECT_THROW(sqlitecore::Throw<NilObjectException>(kNoMemExtended, "m"), OutOfMemoryException);
  // A busy code is not out of memory, so the requested type is thrown with the message and code
  // unchanged.
  try {
    sqlitecore::Throw<NilObjectException>(kBusy, "database is locked");
  } catch (const NilObjectException& e) {
    EXPECT_EQ(e.Message, "database is locked");
    EXPECT_EQ(e.ErrorNumber, kBusy);
  }
  // With no type argument, a non-memory code becomes IOException.
  EXPECT_THROW(sqlitecore::Throw(kBusy, "m"), IOException);
}

TEST(SQLiteCore, FileURIOpensPathsWithAnyCharacters) {
  v4fixture::ScratchDir dir("core uri");
  // Percent, ?, #, &, = and space all mean something in a URI, so FileURI must escape each one.
  const std::filesystem::path file = dir / "a %41?b#c&d=e f.db";
  { v4fixture::V4File made(file); }
  sqlitecore::ConnectionHandle db;
  // Opened read-only and immutable, so the final check can confirm nothing was created beside the
  // file.
  ASSERT_EQ(sqlitecore::Open(sqlitecore::FileURI(file.string(), "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db),
            SQLITE_OK);
  sqlitecore::StatementHandle statement;
  ASSERT_EQ(sqlitecore::Prepare(db.get(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", statement),
            SQLITE_OK);
  sqlitecore::Rows rows;
  // ReadRows returns SQLITE_DONE once the last row is read.
  EXPECT_EQ(sqlitecore::ReadRows(statement.get(), rows), SQLITE_DONE);
  ASSERT_EQ(rows.records.size(), 3u);
  EXPECT_EQ(*rows.columns, std::vector<std::string>{"name"});
  EXPECT_EQ(rows.records[0][0].bytes, "clippingFlavorTable");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path(), file);  // nothing beside it
}

}  // namespace
