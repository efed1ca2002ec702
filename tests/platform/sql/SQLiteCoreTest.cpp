// The SQLite core: date-time shapes, file URIs, the error conversion, the
// integer read of a text, the prepared statement and the runner of texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sql/SQLiteCore.h"
#include "platform/sql/SQLiteRunner.h"
#include "platform/sql/PreparedStatement.h"
#include "support/Guards.h"
#include "support/V4Fixture.h"

namespace {

using sqlitecore::DateTimeForm;

// Binding never copies the bytes, so a temporary would leave SQLite pointing
// at freed memory: binding one does not compile.
template <typename Value, typename Values>
constexpr bool kBinds = requires(PreparedStatement& s, Value&& value, Values&& values) {
  s.Bind(1, std::forward<Value>(value));
  s.BindAll(std::forward<Values>(values));
};
static_assert(kBinds<const SQLValue&, const std::vector<SQLValue>&>);
static_assert(kBinds<SQLValue&, std::vector<SQLValue>&>);
static_assert(!kBinds<SQLValue, std::vector<SQLValue>&>);
static_assert(!kBinds<SQLValue&, std::vector<SQLValue>>);
// A const temporary too: from a function returning const, or std::move of a const value.
static_assert(!kBinds<const SQLValue, std::vector<SQLValue>&>);
static_assert(!kBinds<SQLValue&, const std::vector<SQLValue>>);

struct DateCase {
  const char* name;
  const char* text;
  bool exact;  // accepted as DateTimeForm::Exact
  bool lenient;  // accepted as DateTimeForm::DateOrDateTime
};

void PrintTo(const DateCase& row, std::ostream* os) { *os << row.name; }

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
  if (exact) {
    EXPECT_EQ((std::vector<int32_t>{exact->year, exact->month, exact->day, exact->hour, exact->minute, exact->second}),
              (std::vector<int32_t>{2005, 3, 4, 5, 6, 7}));
  }
}

INSTANTIATE_TEST_SUITE_P(SQLiteCore, ParseDateTime, ::testing::ValuesIn(kDates),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SQLiteCore, ThrowMapsOutOfMemoryAndElseTheCallersKind) {
  constexpr int kNoMem = SQLITE_NOMEM, kNoMemExtended = (1 << 8) | SQLITE_NOMEM, kBusy = SQLITE_BUSY;
  EXPECT_THROW(sqlitecore::Throw(kNoMem, "m"), OutOfMemoryException);
  EXPECT_THROW(sqlitecore::Throw<NilObjectException>(kNoMemExtended, "m"), OutOfMemoryException);
  try {
    sqlitecore::Throw<NilObjectException>(kBusy, "database is locked");
  } catch (const NilObjectException& e) {
    EXPECT_EQ(e.Message, "database is locked");
    EXPECT_EQ(e.ErrorNumber, kBusy);
  }
  EXPECT_THROW(sqlitecore::Throw(kBusy, "m"), IOException);
}

TEST(SQLiteCore, FileURIOpensPathsWithAnyCharacters) {
  v4fixture::ScratchDir dir("core uri");
  const std::filesystem::path file = dir / "a %41?b#c&d=e f.db";
  { v4fixture::V4File made(file); }
  sqlitecore::ConnectionHandle db;
  ASSERT_EQ(
      sqlitecore::Open(sqlitecore::FileURI(file.string(), "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db),
      SQLITE_OK);
  PreparedStatement statement(db.get(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  sqlitecore::Rows rows;
  statement.ReadRows(rows);
  ASSERT_EQ(rows.records.size(), 3u);
  EXPECT_EQ(*rows.columns, std::vector<std::string>{"name"});
  EXPECT_EQ(rows.records[0][0].bytes, "clippingFlavorTable");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path(), file);  // nothing beside it
}

// A text's integer is read only when it could be other than 0; whenever the
// read is skipped, SQLite would have given 0 all the same.
struct IntegerCase {
  std::string text;
  int64_t integer;  // CAST(text AS INTEGER)
};

TEST(SQLiteCore, TextReadsAsTheIntegerSQLiteGivesIt) {
  const IntegerCase cases[] = {
      {" 12x", 12},     {"abc", 0},       {"-3", -3},        {"+7", 7},          {" .5", 0},
      {"0x10", 0},      {"", 0},          {"  ", 0},         {"1e3", 1},      {"9223372036854775808", INT64_MAX},
      {"-9223372036854775809", INT64_MIN}, {"\t\n\v\f\r42", 42}, {"- 4", 0},    {"+-4", 0},         {"--4", 0},
      {"4.9", 4},       {"-0.9", 0},      {"-.9e1", 0},     {"5e-1", 5},        {".5e1", 0},
      {"x5", 0},        {"\xC2\xA0" "5", 0}, {std::string("\0 5", 3), 0}, {std::string("6\0", 2), 6}, {"007", 7},
  };
  sqlitecore::ConnectionHandle db;
  ASSERT_EQ(sqlitecore::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db), SQLITE_OK);
  PreparedStatement read(db.get(), "SELECT ?"), cast(db.get(), "SELECT CAST(? AS INTEGER)");
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const SQLValue value = SQLValue::Text(c.text);
    cast.Bind(1, value);
    ASSERT_TRUE(cast.Step());
    EXPECT_EQ(cast.ColumnInt64(0), c.integer);
    cast.Reset();
    // What SQLite's own read of the stored text gives, with nothing skipped.
    read.Bind(1, value);
    ASSERT_TRUE(read.Step());
    const int64_t full = read.ColumnInt64(0);
    EXPECT_EQ(full, c.integer);
    read.Reset();

    sqlitecore::Rows rows;
    read.Bind(1, value);
    read.ReadRows(rows);
    read.Reset();
    ASSERT_EQ(rows.records.size(), 1u);
    EXPECT_EQ(rows.records[0][0].kind, SQLValue::Kind::Text);
    EXPECT_EQ(rows.records[0][0].bytes, c.text);
    EXPECT_EQ(rows.records[0][0].integer, full);
  }
}

// A value binds as its kind says and reads back the same, BLOB and text
// bytes with NULs and quotes included; a real is only read, never bound.
TEST(SQLiteCore, EachKindBindsAndReadsBackTheSame) {
  const struct {
    const char* name;
    SQLValue value;
    const char* storage;  // typeof() of the bound value
  } cases[] = {
      {"Null", SQLValue::Null(), "null"},
      {"Integer", SQLValue::Integer(INT64_MIN), "integer"},
      {"Text", SQLValue::Text(std::string("a'\0b", 4)), "text"},
      {"Blob", SQLValue::Blob(std::string("\0'\xFF" "7", 4)), "blob"},
      {"EmptyBlob", SQLValue::Blob(""), "blob"},
  };
  sqlitecore::ConnectionHandle db;
  ASSERT_EQ(sqlitecore::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db), SQLITE_OK);
  PreparedStatement select(db.get(), "SELECT ?1, typeof(?1)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select.Bind(1, c.value);
    sqlitecore::Rows rows;
    select.ReadRows(rows);
    select.Reset();
    ASSERT_EQ(rows.records.size(), 1u);
    const SQLValue& read = rows.records[0][0];
    EXPECT_EQ(rows.records[0][1].bytes, c.storage);
    EXPECT_EQ(read.kind, c.value.kind);
    EXPECT_EQ(read.integer, c.value.integer);
    EXPECT_EQ(read.bytes, c.value.bytes);
  }

  PreparedStatement real(db.get(), "SELECT 2.5");
  sqlitecore::Rows rows;
  real.ReadRows(rows);
  const SQLValue& read = rows.records.at(0).at(0);
  EXPECT_EQ(read.kind, SQLValue::Kind::Real);
  EXPECT_EQ(read.bytes, "2.5");
  EXPECT_EQ(read.integer, 2);
  try {
    select.Bind(1, read);
    FAIL() << "a real was bound";
  } catch (const SQLiteError& e) {
    EXPECT_EQ(e.ErrorNumber, SQLITE_MISUSE);
  }
}

// The column names are there from the prepare, for a result without rows too,
// and a real reads whole, past the 15 digits of its text.
TEST(SQLiteCore, ColumnNamesBeforeAnyRowAndRealsWhole) {
  sqlitecore::ConnectionHandle db;
  ASSERT_EQ(sqlitecore::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db), SQLITE_OK);
  PreparedStatement none(db.get(), "SELECT 1 AS first, 2 AS \"sec ond\" WHERE 0");
  EXPECT_EQ(*none.ColumnNames(), (std::vector<std::string>{"first", "sec ond"}));
  EXPECT_FALSE(none.Step());

  PreparedStatement real(db.get(), "SELECT 1234567890.1234567");
  ASSERT_TRUE(real.Step());
  EXPECT_EQ(real.Column(0).bytes, "1234567890.12346");
  EXPECT_EQ(real.ColumnDouble(0), 1234567890.1234567);
}

// A text of statements runs each in turn up to the first that fails, which
// raises SQLite's message and code; the trace sees the text once, whole, as
// sent by whom the caller says.
TEST(SQLiteCore, ExecuteRunsEachStatementUpToTheFirstFailure) {
  sqlitecore::ConnectionHandle db;
  ASSERT_EQ(sqlitecore::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db), SQLITE_OK);
  std::vector<std::pair<std::string, SQLOrigin::Sender>> seen;
  testsupport::ScopedSQLTrace tracing(
      [&](const std::string& text, const SQLOrigin& origin) { seen.emplace_back(text, origin.sender); });
  const std::string text =
      "CREATE TABLE t (a); INSERT INTO t VALUES (1); -- a comment\n INSERT INTO nowhere VALUES (2); "
      "INSERT INTO t VALUES (3)";
  try {
    sqlitecore::Execute(db.get(), text, {SQLOrigin::Sender::Platform, nullptr});
    FAIL() << "no exception";
  } catch (const SQLiteError& e) {
    EXPECT_EQ(e.Message, "no such table: nowhere");
    EXPECT_EQ(e.ErrorNumber, SQLITE_ERROR);
  }
  sqlitecore::Rows rows;
  ASSERT_TRUE(sqlitecore::Run(db.get(), nullptr, StatementWithValues{"SELECT a FROM t", {}}, &rows, {}));
  ASSERT_EQ(rows.records.size(), 1u);
  EXPECT_EQ(rows.records[0][0].integer, 1);
  EXPECT_NO_THROW(sqlitecore::Execute(db.get(), "  -- nothing to run\n", {}));
  EXPECT_FALSE(sqlitecore::Run(db.get(), nullptr, StatementWithValues{" ", {}}, &rows, {}));

  const std::vector<std::pair<std::string, SQLOrigin::Sender>> expected = {
      {text, SQLOrigin::Sender::Platform},
      {"SELECT a FROM t", SQLOrigin::Sender::Database},
      {"  -- nothing to run\n", SQLOrigin::Sender::Database},
      {" ", SQLOrigin::Sender::Database},
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
