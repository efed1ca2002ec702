// The values of the old file, taken or refused by their kinds' bounds as the conversion reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/v4kit/KitTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kittest;

// Each value is taken or refused by its kind's exact bounds, and a refusal
// names the first wrong value in record order, then column order. An empty
// message: the file converts.
struct ValueCase {
  // Label for the case; PrintTo and the name generator at the instantiation both print it, so each
  // label must be unique and usable as a test-name suffix.
  const char* name;
  const char* edit;  // SQL run on the sample
  // Compared whole with EXPECT_EQ against the exception's Message, so every byte counts, including
  // the NUL inside the DateWithANulAfterIt text.
  std::string message;
};

// Rows come in pairs: each accepted row sits exactly on a kind's limit (byte 0 to 255, long
// -2147483648 to 2147483647, unsigned long up to 4294967295), and the refused row is one past it.
// In the last row, record 5 is inserted after record 7 yet is the one reported, so order follows
// record numbers and not insertion. Of its two bad values, the earlier column's "never" is named
// instead of the later "many". The clippingTable type of 999 is never reached.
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

// Found by gtest through argument-dependent lookup, so a failing row shows as its label instead of
// a dump of the struct's bytes.
void PrintTo(const ValueCase& row, std::ostream* os) { *os << row.name; }

class ConvertChecksValues : public ::testing::TestWithParam<ValueCase> {};

// Every case starts from a freshly written sample, changes it with one SQL batch, and converts it
// into dir/copy.
TEST_P(ConvertChecksValues, ByTheirKindsBounds) {
  ScratchDir dir("v4values");
  const fs::path old = dir / "Clippings Database";
  WriteSample(old);
  // Exec takes the whole batch, so one edit may chain several statements with semicolons, as the
  // last row does.
  V4File(old, 1, false).Exec(GetParam().edit);
  // An empty message means the edited file must convert and leave a copy behind.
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
  // A refused conversion leaves nothing at the destination, so no partly written copy survives an
  // error.
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

// Tests are named by the row label, for example
// Valentina/ConvertChecksValues.ByTheirKindsBounds/ByteAboveTop.
INSTANTIATE_TEST_SUITE_P(Valentina, ConvertChecksValues, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& row) { return std::string(row.param.name); });

}  // namespace
