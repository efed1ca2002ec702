// The version-4 database kit: conversion, refusals, cursors and typed fields.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/QuitRequest.h"
#include "platform/v4kit/V4Schema.h"
#include "platform/v4kit/Valentina.h"
#include "support/Guards.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using v4fixture::ReadAll;
using v4fixture::ScratchDir;
using v4fixture::V4File;
using v4fixture::WriteAll;

FolderItemPtr Item(const fs::path& path) { return FolderItem::FromPath(path); }

void Convert(const fs::path& from, const fs::path& to, bool loadRecords = true) {
  Valentina::Convert_1_2(Item(from), Item(to), loadRecords, "", "", 0);
}

// A sound format-1 file with one set, one clipping and two flavors.
void WriteSample(const fs::path& path) {
  V4File file(path);
  file.AddSet(1, 1, "Work", 3);
  file.AddClipping(1, 1, 2, "Hello", 1);
  file.AddFlavor(1, 1, 1, v4fixture::Code("utf8"), "Hi");
  file.AddFlavor(2, 1, 2, v4fixture::Code("PNGf"), std::string("\x89PNG\0\x01", 6) + std::string(5000, 'x'));
}

VDatabasePtr OpenConverted(const fs::path& path) {
  auto db = std::make_shared<VDatabase>(1);
  db->Open(Item(path));
  return db;
}

TEST(Valentina, InitSetsTheCacheSizeUnlessTheEngineIsUnavailable) {
  Valentina::Init(5242880);
  EXPECT_EQ(Valentina::CacheSize(), 5242880);
  {
    testsupport::ScopedV4Engine noEngine(false);
    Valentina::Init(5242880);
    EXPECT_EQ(Valentina::CacheSize(), 0);
  }
  Valentina::Init(1024);
  EXPECT_EQ(Valentina::CacheSize(), 1024);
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

struct Refusal {
  const char* name;
  // Writes the would-be old database at the path.
  void (*make)(const fs::path&);
  const char* message;  // a part of the exception's message
};

void TruncatedFile(const fs::path& path) {
  {
    V4File file(path);
    file.AddSet(1, 1, "Work", 0);
    for (int i = 1; i <= 40; ++i) file.AddFlavor(i, 1, i, 1, std::string(3000, static_cast<char>('a' + i % 26)));
  }
  fs::resize_file(path, fs::file_size(path) / 2 + 100);
}

const Refusal kRefusals[] = {
    {"MissingFile", [](const fs::path&) {}, "does not exist"},
    {"EmptyFile", [](const fs::path& p) { WriteAll(p, ""); }, "is empty"},
    {"RandomBytes", [](const fs::path& p) { WriteAll(p, std::string(4096, '\x5a')); }, "not a version-4 database"},
    {"Truncated", TruncatedFile, "damaged"},
    {"AnotherSQLiteFile",
     [](const fs::path& p) {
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
       file.AddClipping(9, 1, 1, "c", 1, "", 1, "2005-01-01", "2005-01-01 00:00:00");
     },
     "clippingTable.creationDateTime of record 9 holds the text \"2005-01-01\", which is not a date-time"},
    {"NumberAsName",
     [](const fs::path& p) {
       V4File file(p);
       file.Exec("INSERT INTO clippingSetTable VALUES(2, 1, '2005-01-01 00:00:00', '2005-01-01 00:00:00', 42, 0)");
     },
     "clippingSetTable.name of record 2 holds an integer value"},
    {"KindOutOfByteRange",
     [](const fs::path& p) {
       V4File file(p);
       file.AddSet(1, 1, "x", 0);
       file.AddClipping(3, 1, 1, "c", 300);
     },
     "clippingTable.type of record 3 holds the value 300, which is out of range for a byte value"},
    {"NegativeFlavorCode",
     [](const fs::path& p) {
       V4File file(p);
       file.AddFlavor(5, 1, 1, 0, "d");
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
  const bool existed = fs::exists(old);
  const std::string before = existed ? ReadAll(old) : "";
  try {
    Convert(old, dir / "copy");
    FAIL() << "no exception";
  } catch (const VException& e) {
    EXPECT_NE(e.Message.find(GetParam().message), std::string::npos) << e.Message;
  }
  EXPECT_FALSE(fs::exists(dir / "copy"));
  EXPECT_EQ(fs::exists(old), existed);
  if (existed) {
    EXPECT_EQ(ReadAll(old), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Valentina, ConvertRefuses, ::testing::ValuesIn(kRefusals),
                         RefusalName);

// Each value is taken or refused by its kind's exact bounds, and a refusal
// names the first wrong value in record order, then column order. An empty
// message: the file converts.
struct ValueCase {
  const char* name;
  const char* edit;  // SQL run on the sample
  std::string message;
};

const ValueCase kValueCases[] = {
    {"ByteBounds", "UPDATE clippingTable SET type = 255, previewStyle = 0", ""},
    {"LongBounds", "UPDATE clippingSetTable SET \"position\" = -2147483648, binCount = 2147483647", ""},
    {"ULongTop", "UPDATE clippingFlavorTable SET type = 4294967295", ""},
    {"NullNumbersAndBlobs", "UPDATE clippingTable SET clippingSetPointer = NULL, previewStyle = NULL, name = NULL", ""},
    {"TextInBlobColumn", "UPDATE clippingSetTable SET name = 'Work'", ""},
    {"DateWithFraction", "UPDATE clippingTable SET creationDateTime = '2005-01-01 00:00:00.25'", ""},
    {"ByteAboveTop", "UPDATE clippingTable SET type = 256",
     "clippingTable.type of record 1 holds the value 256, which is out of range for a byte value"},
    {"ByteBelowZero", "UPDATE clippingTable SET previewStyle = -1",
     "clippingTable.previewStyle of record 1 holds the value -1, which is out of range for a byte value"},
    {"LongBelowBottom", "UPDATE clippingSetTable SET \"position\" = -2147483649",
     "clippingSetTable.position of record 1 holds the value -2147483649, which is out of range for a long value"},
    {"LongAboveTop", "UPDATE clippingSetTable SET binCount = 2147483648",
     "clippingSetTable.binCount of record 1 holds the value 2147483648, which is out of range for a long value"},
    {"ULongAboveTop", "UPDATE clippingFlavorTable SET type = 4294967296 WHERE RecID = 2",
     "clippingFlavorTable.type of record 2 holds the value 4294967296, which is out of range for an unsigned long "
     "value"},
    {"RealForInteger", "UPDATE clippingFlavorTable SET clippingPointer = 1.5",
     "clippingFlavorTable.clippingPointer of record 1 holds a real value where an unsigned long value belongs"},
    {"BlobForInteger", "UPDATE clippingSetTable SET \"position\" = x'01'",
     "clippingSetTable.position of record 1 holds a BLOB value where a long value belongs"},
    {"RealInBlobColumn", "UPDATE clippingFlavorTable SET \"data\" = 2.5 WHERE RecID = 2",
     "clippingFlavorTable.data of record 2 holds a real value where a BLOB value belongs"},
    {"DateAsBlob", "UPDATE clippingTable SET modificationDateTime = CAST('2005-01-01 00:00:00' AS BLOB)",
     "clippingTable.modificationDateTime of record 1 holds a BLOB value where a date-time value belongs"},
    {"DateEndingInADot", "UPDATE clippingTable SET creationDateTime = '2005-01-01 00:00:00.'",
     "clippingTable.creationDateTime of record 1 holds the text \"2005-01-01 00:00:00.\", which is not a date-time"},
    // The whole text counts, also what follows a NUL byte.
    {"DateWithANulAfterIt",
     "UPDATE clippingTable SET creationDateTime = CAST(x'323030352d30312d30312030303a30303a303000' AS TEXT)",
     std::string("clippingTable.creationDateTime of record 1 holds the text \"2005-01-01 00:00:00") + '\0' +
         "\", which is not a date-time"},
    {"FirstWrongValueInRecordOrder",
     "INSERT INTO clippingSetTable VALUES(7, 'x', '2005-01-01 00:00:00', '2005-01-01 00:00:00', 'a', 0);"
     "INSERT INTO clippingSetTable VALUES(5, 2, '2005-01-01 00:00:00', 'never', 'b', 'many');"
     "UPDATE clippingTable SET type = 999",
     "clippingSetTable.modificationDateTime of record 5 holds the text \"never\", which is not a date-time"},
};

void PrintTo(const ValueCase& row, std::ostream* os) { *os << row.name; }

class ConvertChecksValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ConvertChecksValues, ByTheirKindsBounds) {
  ScratchDir dir("v4values");
  const fs::path old = dir / "Clippings Database";
  WriteSample(old);
  V4File(old, 1, false).Exec(GetParam().edit);
  if (GetParam().message.empty()) {
    EXPECT_NO_THROW(Convert(old, dir / "copy"));
    EXPECT_TRUE(fs::exists(dir / "copy"));
    return;
  }
  try {
    Convert(old, dir / "copy");
    FAIL() << "no exception";
  } catch (const VException& e) {
    EXPECT_EQ(e.Message, GetParam().message);
  }
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

INSTANTIATE_TEST_SUITE_P(Valentina, ConvertChecksValues, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& row) { return std::string(row.param.name); });

TEST(Valentina, ConvertRefusesNoneAndItsOwnSource) {
  ScratchDir dir("v4self");
  WriteSample(dir / "db");
  EXPECT_THROW(Valentina::Convert_1_2(nullptr, Item(dir / "copy"), true, "", "", 0), NilObjectException);
  EXPECT_THROW(Valentina::Convert_1_2(Item(dir / "db"), nullptr, true, "", "", 0), NilObjectException);
  const std::string before = ReadAll(dir / "db");
  EXPECT_THROW(Convert(dir / "db", dir / "db"), VException);
  EXPECT_EQ(ReadAll(dir / "db"), before);
}

// The column lists the check reads and the CREATE statements the writers run
// are two spellings of one schema: they must name the same columns in the
// same order, as rows are inserted by position.
TEST(V4Schema, ColumnsAreThoseTheCreateStatementsMake) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, v4schema::CreateTables().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  for (const v4schema::Table& table : v4schema::kTables) {
    std::vector<std::string> declared, listed;
    const std::string sql = "SELECT name FROM pragma_table_info('" + std::string(table.name) + "')";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      declared.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    for (const v4schema::Column& column : table.columns) listed.emplace_back(column.name);
    EXPECT_EQ(declared, listed) << table.name;
  }
  sqlite3_close(db);
}

TEST(VDatabase, OpenAcceptsOnlyConvertedFiles) {
  ScratchDir dir("v4open");
  VDatabase db(1);
  EXPECT_THROW(db.Open(nullptr), NilObjectException);
  EXPECT_THROW(db.Open(Item(dir / "missing")), VException);
  WriteSample(dir / "old");
  try {
    db.Open(Item(dir / "old"));
    FAIL() << "a format-1 file opened";
  } catch (const VException& e) {
    EXPECT_NE(e.Message.find("not a converted database"), std::string::npos) << e.Message;
  }
  EXPECT_FALSE(db.IsOpen());
  EXPECT_THROW(db.SqlSelect("SELECT 1"), VException);

  Convert(dir / "old", dir / "new");
  db.Open(Item(dir / "new"));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(db.SqlSelect("SELECT nothing FROM nowhere"), nullptr);
  // The copy is read-only: a write is an SQL error like any other.
  EXPECT_EQ(db.SqlSelect("DELETE FROM clippingSetTable RETURNING RecID"), nullptr);
  db.Close();
  EXPECT_FALSE(db.IsOpen());
}

// A query with bound values reads the rows its text reads, again and again
// with other values through the same prepared shape, and fails as its text would.
TEST(VDatabase, QueriesWithBoundValuesReadAsTheirTexts) {
  ScratchDir dir("v4bound");
  {
    V4File file(dir / "db", 2);
    file.AddSet(1, 5, "a", 0);
    file.AddSet(2, -7, "it's", 0);
  }
  auto db = OpenConverted(dir / "db");
  auto names = [&](const Statement& query) {
    std::vector<std::string> seen;
    auto cursor = db->SqlSelect(query);
    if (!cursor) return std::vector<std::string>{"(none)"};
    auto name = cursor->BlobField(1);
    for (bool more = cursor->FirstRecord(); more; more = cursor->NextRecord()) {
      seen.push_back(name->ReadRawData().Bytes());
    }
    return seen;
  };
  const std::string shape = "SELECT name FROM clippingSetTable WHERE \"position\"=?";
  for (int32_t position : {5, -7, 6, 5}) {
    SCOPED_TRACE(position);
    const Statement query{shape, {SQLValue::Integer(position)}};
    std::vector<std::string> byText;
    auto cursor = db->SqlSelect(TraceText(query));
    ASSERT_NE(cursor, nullptr);
    auto name = cursor->BlobField(1);
    for (bool more = cursor->FirstRecord(); more; more = cursor->NextRecord()) {
      byText.push_back(name->ReadRawData().Bytes());
    }
    EXPECT_EQ(names(query), byText);
  }
  EXPECT_EQ(names({"SELECT name FROM clippingSetTable WHERE CAST(name AS TEXT)=?", {SQLValue::Text("it's")}}),
            std::vector<std::string>{"it's"});
  EXPECT_EQ(names({"SELECT name FROM nowhere WHERE RecID=?", {SQLValue::Integer(1)}}),
            std::vector<std::string>{"(none)"});
  // A value short: the text runs, its placeholder unbound, and matches nothing.
  EXPECT_EQ(names({"SELECT name FROM clippingSetTable WHERE RecID=?", {}}), std::vector<std::string>{});
}

TEST(VCursor, WalksRecordsAndGivesFieldsByNumber) {
  ScratchDir dir("v4cursor");
  {
    V4File file(dir / "db", 2);
    file.AddSet(1, 5, "a", 0);
    file.AddSet(2, -7, "b", 0);
    file.AddSet(3, 9, "c", 0);
  }
  auto db = OpenConverted(dir / "db");
  auto cursor = db->SqlSelect("SELECT RecID, \"position\" FROM clippingSetTable ORDER BY RecID");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->FieldCount(), 2);
  EXPECT_EQ(cursor->ByteField(0), nullptr);
  EXPECT_EQ(cursor->LongField(3), nullptr);
  auto position = cursor->LongField(2);
  // A new cursor stands on its first record.
  EXPECT_EQ(position->Value(), 5);
  std::vector<int32_t> seen;
  for (bool more = cursor->FirstRecord(); more; more = cursor->NextRecord()) seen.push_back(position->Value());
  EXPECT_EQ(seen, (std::vector<int32_t>{5, -7, 9}));
  EXPECT_FALSE(cursor->NextRecord());
  EXPECT_THROW(position->Value(), VException);
  ASSERT_TRUE(cursor->FirstRecord());
  EXPECT_EQ(position->Value(), 5);

  auto empty = db->SqlSelect("SELECT RecID FROM clippingSetTable WHERE RecID > 99");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->FirstRecord());
  try {
    empty->ULongField(1)->Value();
    FAIL() << "read without a record";
  } catch (const VException& e) {
    EXPECT_EQ(e.Message, "The cursor has no current record");
  }
}

// One value read through one field kind: its result, or the exception's message part.
struct FieldCase {
  const char* name;
  const char* sqlValue;
  const char* kind;  // byte, long, ulong, blob
  int32_t expected;
  const char* error;  // empty when the read succeeds
};

const FieldCase kFieldCases[] = {
    {"ByteZero", "0", "byte", 0, ""},
    {"ByteTop", "255", "byte", 255, ""},
    {"ByteTooBig", "256", "byte", 0, "out of range for a byte value"},
    {"ByteNegative", "-1", "byte", 0, "out of range for a byte value"},
    {"ByteNullIsZero", "NULL", "byte", 0, ""},
    {"LongNegative", "-2147483648", "long", INT32_MIN, ""},
    {"LongTooBig", "2147483648", "long", 0, "out of range for a long value"},
    {"LongText", "'12'", "long", 0, "a text value where a long value belongs"},
    {"LongReal", "1.5", "long", 0, "a real value where a long value belongs"},
    {"ULongTopBitIsNegative", "4294967295", "ulong", -1, ""},
    {"ULongCode", "1970567284", "ulong", 1970567284, ""},
    {"ULongTooBig", "4294967296", "ulong", 0, "out of range for an unsigned long value"},
    {"ULongNegative", "-5", "ulong", 0, "out of range"},
    {"BlobInteger", "7", "blob", 0, "an integer value where a BLOB value belongs"},
};

std::string FieldCaseName(const ::testing::TestParamInfo<FieldCase>& row) { return row.param.name; }

// Rows print as their names, not as raw bytes.
void PrintTo(const FieldCase& row, std::ostream* os) { *os << row.name; }

class FieldKinds : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldKinds, ReadOrRefuse) {
  ScratchDir dir("v4field");
  { V4File file(dir / "db", 2); }
  auto db = OpenConverted(dir / "db");
  const FieldCase& c = GetParam();
  auto cursor = db->SqlSelect(std::string("SELECT ") + c.sqlValue);
  ASSERT_NE(cursor, nullptr);
  auto read = [&]() -> int32_t {
    const std::string kind = c.kind;
    if (kind == "byte") return cursor->ByteField(1)->Value();
    if (kind == "long") return cursor->LongField(1)->Value();
    if (kind == "ulong") return cursor->ULongField(1)->Value();
    return static_cast<int32_t>(cursor->BlobField(1)->ReadRawData().LenB());
  };
  if (std::string(c.error).empty()) {
    EXPECT_EQ(read(), c.expected);
    return;
  }
  try {
    read();
    FAIL() << "no exception";
  } catch (const VException& e) {
    EXPECT_NE(e.Message.find(c.error), std::string::npos) << e.Message;
  }
}

INSTANTIATE_TEST_SUITE_P(VCursor, FieldKinds, ::testing::ValuesIn(kFieldCases),
                         FieldCaseName);

TEST(VCursor, DateTimesAndBlobs) {
  ScratchDir dir("v4dates");
  { V4File file(dir / "db", 2); }
  auto db = OpenConverted(dir / "db");
  auto cursor = db->SqlSelect(
      "SELECT '2006-11-30 23:59:58', '2007-01-02 03:04:05.678', x'00FF0041', NULL, 'plain text', "
      "'2006-11-30T23:59:58', NULL");
  ASSERT_NE(cursor, nullptr);
  auto date = cursor->DateTimeField(1);
  EXPECT_EQ((std::vector<int32_t>{date->Year(), date->Month(), date->Day(), date->Hour(), date->Minute(),
                                  date->Second()}),
            (std::vector<int32_t>{2006, 11, 30, 23, 59, 58}));
  EXPECT_EQ(cursor->DateTimeField(2)->Second(), 5);  // the fraction is dropped
  EXPECT_EQ(cursor->BlobField(3)->ReadRawData(), String(std::string("\x00\xff\x00\x41", 4)));
  EXPECT_EQ(cursor->BlobField(3)->ReadRawData().Encoding(), nullptr);
  EXPECT_TRUE(cursor->BlobField(4)->ReadRawData().IsEmpty());
  EXPECT_EQ(cursor->BlobField(5)->ReadRawData(), String("plain text"));
  EXPECT_THROW(cursor->DateTimeField(6)->Year(), VException);
  EXPECT_THROW(cursor->DateTimeField(7)->Year(), VException);
  EXPECT_THROW(cursor->DateTimeField(3)->Year(), VException);
}

}  // namespace

namespace {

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

}  // namespace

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

// The trace sees every statement of the conversion and of opening the copy as
// the kit's own work, a caller's query as the kit's with its cursor options,
// and none of them as a store's.
TEST(Valentina, TheTraceSeesTheKitsStatementsAsItsOwn) {
  ScratchDir dir("v4trace");
  {
    V4File file(dir / "old");
    file.AddSet(1, 1, "Work", 0);
  }
  std::vector<std::string> own, kit;
  {
    testsupport::ScopedSQLTrace tracing([&](const std::string& text, const SQLOrigin& origin) {
      if (origin.sender == SQLOrigin::Sender::Platform) {
        EXPECT_EQ(origin.cursor, nullptr) << text;
        own.push_back(text);
      } else {
        ASSERT_EQ(origin.sender, SQLOrigin::Sender::Kit) << text;
        ASSERT_NE(origin.cursor, nullptr) << text;
        EXPECT_EQ(std::vector<int32_t>({origin.cursor->location, origin.cursor->lock, origin.cursor->direction}),
                  std::vector<int32_t>({1, 2, 3}));
        kit.push_back(text);
      }
    });
    Convert(dir / "old", dir / "copy");
    auto copy = OpenConverted(dir / "copy");
    ASSERT_NE(copy->SqlSelect("SELECT name FROM clippingSetTable", 1, 2, 3), nullptr);
  }
  EXPECT_EQ(kit, std::vector<std::string>{"SELECT name FROM clippingSetTable"});
  auto has = [&](const std::string& text) { return std::find(own.begin(), own.end(), text) != own.end(); };
  EXPECT_TRUE(has("PRAGMA quick_check"));
  EXPECT_TRUE(has("SELECT * FROM pragma_table_info('clippingFlavorTable')"));
  EXPECT_TRUE(std::any_of(own.begin(), own.end(), [](const std::string& t) { return t.rfind("VACUUM INTO '", 0) == 0; }));
  EXPECT_TRUE(has("PRAGMA user_version"));  // the copy's, on opening
}

// A termination signal stops long SQLite work on the old file and on the copy, and requests
// the quit as a safe point between rows would; the conversion then leaves no copy behind.
TEST(Valentina, ATerminationSignalStopsLongWorkOnEitherFile) {
  ScratchDir dir("v4signal");
  const fs::path old = dir / "Clippings Database";
  {
    V4File file(old);
    file.AddSet(1, 1, "Work", 0);
    file.Exec("BEGIN");
    for (int i = 1; i <= 3000; ++i) file.AddFlavor(i, 1, i, 1, "d");
    file.Exec("COMMIT");
  }
  const std::string before = ReadAll(old);
  Convert(old, dir / "copy");
  auto db = OpenConverted(dir / "copy");

  testsupport::PendingSignalGuard signal(SIGINT);
  EXPECT_THROW(Convert(old, dir / "second"), EndException);
  EXPECT_EQ(QuitExitCode(), 128 + SIGINT);
  EXPECT_FALSE(fs::exists(dir / "second"));
  EXPECT_EQ(ReadAll(old), before);

  ResetQuit();
  const std::string longQuery =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000) SELECT count(*) FROM n";
  EXPECT_THROW(db->SqlSelect(longQuery), EndException);
  EXPECT_EQ(QuitSignal(), SIGINT);
}

// The copy is private and read-only, so queries take no locks: a lock that
// another connection holds on it does not stop them.
TEST(VDatabase, QueriesTakeNoLocks) {
  ScratchDir dir("v4lock");
  WriteSample(dir / "old");
  Convert(dir / "old", dir / "copy");
  auto db = OpenConverted(dir / "copy");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "copy").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto cursor = db->SqlSelect("SELECT name FROM clippingSetTable");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->BlobField(1)->ReadRawData(), String("Work"));
}
