// Cursors over a converted copy: walking records and reading typed fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/v4kit/KitTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kittest;

// The file is made directly in format 2, so OpenConverted opens it without a conversion.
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
  // Field numbers start at 1 and end at FieldCount. For this 2-column select, 0 and 3 both give
  // nullptr rather than throwing.
  EXPECT_EQ(cursor->ByteField(0), nullptr);
  EXPECT_EQ(cursor->LongField(3), nullptr);
  // The field is fetched once and then reads whichever record the cursor stands on; it is not a
  // copy of one value.
  auto position = cursor->LongField(2);
  // A new cursor stands on its first record.
  EXPECT_EQ(position->Value(), 5);
  std::vector<int32_t> seen;
  for (bool more = cursor->FirstRecord(); more; more = cursor->NextRecord()) seen.push_back(position->Value());
  EXPECT_EQ(seen, (std::vector<int32_t>{5, -7, 9}));
  EXPECT_FALSE(cursor->NextRecord());
  // Once NextRecord has returned false, no record is current, so reading throws until FirstRecord
  // moves back.
  EXPECT_THROW(position->Value(), VException);
  ASSERT_TRUE(cursor->FirstRecord());
  EXPECT_EQ(position->Value(), 5);

  // No row matches, so the cursor has no current record from the start.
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
  // When this is non-empty, expected is not checked.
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
    // For blobs the result is the byte length, so every blob case here is expected to fail.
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
  // The seven columns are numbered 1 to 7; columns 6 and 7 exist to be refused as dates.
  auto cursor = db->SqlSelect(
      "SELECT '2006-11-30 23:59:58', '2007-01-02 03:04:05.678', x'00FF0041', NULL, 'plain text', "
      "'2006-11-30T23:59:58', NULL");
  ASSERT_NE(cursor, nullptr);
  auto date = cursor->DateTimeField(1);
  EXPECT_EQ((std::vector<int32_t>{date->Year(), date->Month(), date->Day(), date->Hour(), date->Minute(),
                                  date->Second()}),
            (std::vector<int32_t>{2006, 11, 30, 23, 59, 58}));
  EXPECT_EQ(cursor->DateTimeField(2)->Second(), 5);  // the fraction is dropped
  // The bytes come back whole, including the zero bytes inside them.
  EXPECT_EQ(cursor->BlobField(3)->ReadRawData(), String(std::string("\x00\xff\x00\x41", 4)));
  EXPECT_EQ(cursor->BlobField(3)->ReadRawData().Encoding(), nullptr);
  // A NULL read as a blob gives an empty value, not an error.
  EXPECT_TRUE(cursor->BlobField(4)->ReadRawData().IsEmpty());
  // Text read as a blob gives its bytes.
  EXPECT_EQ(cursor->BlobField(5)->ReadRawData(), String("plain text"));
  // A 'T' between date and time is refused; only a space separator parses.
  EXPECT_THROW(cursor->DateTimeField(6)->Year(), VException);
  EXPECT_THROW(cursor->DateTimeField(7)->Year(), VException);
  // A blob is refused as a date even when it is read through a date-time field.
  EXPECT_THROW(cursor->DateTimeField(3)->Year(), VException);
}

}  // namespace
