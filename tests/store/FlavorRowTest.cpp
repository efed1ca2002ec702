// Flavor rows: statements, Base64 columns, the side-file boundary, reading back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/OSTypeUtilities.h"
#include "platform/codec/Codec.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingFlavorRowTPX.h"
#include "store/SideFiles.h"
#include "store/StoreTestSupport.h"

namespace DB = ClippingDBManagerTPX;
namespace fs = std::filesystem;
using DB::ClippingFlavorRowTPX;
using DB::ClippingFlavorRowTPXPtr;

namespace {

// Binary mode keeps CR LF pairs and NUL bytes as written. A missing file yields an empty string.
std::string FileContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binds the shared row fixture to clippingFlavorTable.
class FlavorRow : public storetest::RowTest {
 protected:
  FlavorRow() : RowTest("clippingFlavorTable") {}
  // The trace from the first statement after `from`.
  std::vector<std::string> StatementsSince(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < trace.size(); ++i) {
      // rfind with position 0 is a prefix test. SELECTs are dropped, so expectations list only
      // writes and transaction markers.
      if (trace[i].rfind("SELECT", 0) != 0) out.push_back(trace[i]);
    }
    return out;
  }
};

// Create reads MAX(ID), inserts one more than it in its own transaction, re-reads the row and then
// saves the owner pointer. IDs come from the current maximum, so deleting ID 2 makes the next
// Create return 2 again.
TEST_F(FlavorRow, CreateInsertsTheNextIDAndSavesTheOwner) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(5);
  EXPECT_EQ(row->ID(), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "SELECT MAX(ID) As max FROM clippingFlavorTable",
                       "BEGIN TRANSACTION",
                       "INSERT INTO clippingFlavorTable (ID) VALUES (1)",
                       "COMMIT TRANSACTION",
                       "SELECT * FROM clippingFlavorTable WHERE ID = 1",
                       "BEGIN TRANSACTION",
                       "UPDATE clippingFlavorTable SET clippingTablePointer='5' WHERE ID = 1",
                       "COMMIT TRANSACTION",
                   }));
  EXPECT_EQ(ClippingFlavorRowTPX::Create(5)->ID(), 2);
  ClippingFlavorRowTPX::FindForUID(2)->Delete();
  EXPECT_EQ(ClippingFlavorRowTPX::Create(5)->ID(), 2) << "the highest ID is handed out again";
}

// With 2147483647 present, the next ID would not fit in an int32. Create throws
// OutOfBoundsException before inserting anything, so the table still holds one row.
TEST_F(FlavorRow, NoIDPastTheLastOneIsHandedOut) {
  ClippingDBManagerTPX::SQLExecute("INSERT INTO clippingFlavorTable (ID) VALUES (2147483647)");
  EXPECT_THROW(ClippingFlavorRowTPX::Create(5), OutOfBoundsException);
  EXPECT_EQ(ClippingDBManagerTPX::SQLSelect("SELECT * FROM clippingFlavorTable")->RecordCount(), 1);
}

// An empty UTI and a false flag equal what a new row reads as, so they queue nothing. The type
// 'TEXT' is written as its 32-bit number 1413830740 (bytes 0x54 0x45 0x58 0x54). The data is
// written as Base64, with its encoding name and the Base64 of its MD5 digest.
TEST_F(FlavorRow, AMigratedFlavorWritesOnlyWhatDiffersFromTheNewRow) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(5);
  const size_t mark = trace.size();
  row->UTI("");
  row->ScrapType(OSTypeUtilities::OSType(String("TEXT")));
  row->Data(String("it's", Encodings::UTF8()));
  row->IsSystemTranslated(false);
  row->Save();
  EXPECT_EQ(StatementsSince(mark), (std::vector<std::string>{
                                       "BEGIN TRANSACTION",
                                       "UPDATE clippingFlavorTable SET type='1413830740' WHERE ID = 1",
                                       "UPDATE clippingFlavorTable SET the_data_b64='aXQncw==' WHERE ID = 1",
                                       "UPDATE clippingFlavorTable SET the_data_encoding='UTF-8' WHERE ID = 1",
                                       "UPDATE clippingFlavorTable SET the_data_MD5='" +
                                           EncodeBase64(MD5("it's")) + "' WHERE ID = 1",
                                       "COMMIT TRANSACTION",
                                   }));
  // Columns that were never queued keep the NULL left by the insert.
  EXPECT_EQ(Stored(1, "uti"), "NULL");
  EXPECT_EQ(Stored(1, "flags"), "NULL");
  EXPECT_EQ(Stored(1, "the_data_filetype"), "NULL");
  EXPECT_EQ(Stored(1, "the_data_filename"), "NULL");

  // Nothing queued: no transaction, no statement.
  const size_t again = trace.size();
  // A Save with nothing queued sends no statement at all, not even BEGIN or COMMIT. Data with the
  // same bytes and encoding queues nothing either.
  row->Save();
  row->Data(String("it's", Encodings::UTF8()));
  row->Save();
  EXPECT_EQ(trace.size(), again);
}

// Giving the same bytes without an encoding queues only the encoding column, which is written as a
// bare NULL without quotes. The UTI's apostrophe is doubled in the SQL and comes back single.
TEST_F(FlavorRow, QuotesAreDoubledAndAnAbsentEncodingIsWrittenAsNull) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(1);
  row->Data(String("abc", Encodings::MacRoman()));
  row->Save();
  const size_t mark = trace.size();
  row->UTI("public.it's");
  row->Data(String("abc"));  // same bytes, no encoding
  row->Save();
  EXPECT_EQ(StatementsSince(mark), (std::vector<std::string>{
                                       "BEGIN TRANSACTION",
                                       "UPDATE clippingFlavorTable SET uti='public.it''s' WHERE ID = 1",
                                       "UPDATE clippingFlavorTable SET the_data_encoding= NULL WHERE ID = 1",
                                       "COMMIT TRANSACTION",
                                   }));
  EXPECT_EQ(ClippingFlavorRowTPX::FindForUID(1)->UTI(), String("public.it's"));
}

// size is the number of data bytes; sideFile is whether they must end up in a side file rather
// than inline.
struct SizeCase {
  const char* name;
  size_t size;
  bool sideFile;
};

// Rows print as their names, not as raw bytes.
void PrintTo(const SizeCase& row, std::ostream* os) { *os << row.name; }

// Mixes the parameter interface into the fixture, so TEST_P cases keep Bundle, Stored and the
// trace.
class FlavorDataSize : public FlavorRow, public ::testing::WithParamInterface<SizeCase> {};

// Up to 2048 bytes are stored inline as Base64; 2049 and more go to a file in the bundle named by
// the row ID. The encoding and the MD5 digest read back the same either way.
TEST_P(FlavorDataSize, DataAbove2048BytesGoesToASideFileNamedByTheID) {
  const SizeCase& c = GetParam();
  std::string bytes(c.size, '\0');
  // Because 7 and 256 share no factor, every 256 consecutive bytes cover all byte values, NUL
  // included, so nothing survives by luck of being plain text.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(3);
  row->Data(String(bytes, Encodings::UTF16()));
  row->Save();
  DB::CloseDatabase();

  // The row is ID 1, so its side file is named "1".
  const fs::path side = Bundle() / "1";
  EXPECT_EQ(fs::exists(side), c.sideFile);
  if (c.sideFile) {
    EXPECT_EQ(FileContents(side), bytes);
    EXPECT_EQ(Stored(1, "the_data_filename"), "'1'");
    EXPECT_EQ(Stored(1, "the_data_b64"), "NULL");
  } else {
    EXPECT_EQ(Stored(1, "the_data_filename"), "NULL");
    // Lines of 76 characters joined by CR LF, no break at the end.
    const std::string b64 = EncodeBase64(bytes, 76);
    // Even the smallest case, 100 bytes, encodes to 136 characters, so at least one CR LF break
    // exists. The stored value must match that broken form exactly.
    EXPECT_NE(b64.find("\r\n"), std::string::npos);
    RecordSetPtr rs = DB::SQLSelect("SELECT the_data_b64 FROM clippingFlavorTable");
    EXPECT_EQ(rs->Field("the_data_b64")->StringValue().Bytes(), b64);
  }

  ClippingFlavorRowTPXPtr back = ClippingFlavorRowTPX::FindForUID(1);
  ASSERT_NE(back, nullptr);
  const String data = back->Data();
  EXPECT_EQ(data.Bytes(), bytes);
  ASSERT_NE(data.Encoding(), nullptr);
  EXPECT_EQ(data.Encoding()->InternetName(), "UTF-16");
  // The digest is taken over the raw bytes, whether they were stored inline or in a side file.
  EXPECT_EQ(back->MD5digest().Bytes(), MD5(bytes));
  EXPECT_EQ(back->ClippingTablePointer(), 3);
}

INSTANTIATE_TEST_SUITE_P(Boundary, FlavorDataSize,
                         ::testing::Values(SizeCase{"Inline100", 100, false}, SizeCase{"Exactly2048", 2048, false},
                                           SizeCase{"Just2049", 2049, true}, SizeCase{"Large70000", 70000, true}),
                         storetest::RowName());

// Moving to a side file clears the inline column with '' rather than NULL. The same data again
// queues no statement, yet the file is rewritten. Moving back inline clears the file name with ''
// and leaves the old file on disk.
TEST_F(FlavorRow, MovingBetweenInlineDataAndASideFile) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(1);
  const std::string big(3000, 'b');
  row->Data(String("small"));
  row->Save();
  row->Data(String(big));
  row->Save();
  EXPECT_EQ(Stored(1, "the_data_b64"), "''") << "inline data is cleared with empty text";
  EXPECT_EQ(Stored(1, "the_data_filename"), "'1'");

  // The same data again queues nothing, yet the file is written again.
  std::ofstream(Bundle() / "1", std::ios::trunc) << "damaged";
  const size_t mark = trace.size();
  row->Data(String(big));
  row->Save();
  EXPECT_EQ(trace.size(), mark);
  EXPECT_EQ(FileContents(Bundle() / "1"), big);

  row->Data(String("small again"));
  row->Save();
  EXPECT_EQ(Stored(1, "the_data_filename"), "''") << "the file name is cleared with empty text";
  EXPECT_TRUE(fs::exists(Bundle() / "1")) << "the old side file stays";
  EXPECT_EQ(ClippingFlavorRowTPX::FindForUID(1)->Data(), String("small again"));
}

// The row is deleted and committed first. VACUUM clippingFlavorTable follows at once, and only
// then is the side file removed.
TEST_F(FlavorRow, DeleteRemovesTheRowThenItsSideFileAndAsksForAVacuum) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(1);
  row->Data(String(std::string(5000, 'x')));
  row->Save();
  ASSERT_TRUE(fs::exists(Bundle() / "1"));
  const size_t mark = trace.size();
  row->Delete();
  EXPECT_EQ(StatementsSince(mark),
            (std::vector<std::string>{"BEGIN TRANSACTION", "DELETE FROM clippingFlavorTable WHERE ID = 1",
                                      "COMMIT TRANSACTION", "VACUUM clippingFlavorTable"}));
  EXPECT_TRUE(DB::gWantsVacuum);
  EXPECT_FALSE(fs::exists(Bundle() / "1"));
  EXPECT_EQ(ClippingFlavorRowTPX::FindForUID(1), nullptr);
}

// A failed file removal is only logged. Delete does not throw, and the row is deleted regardless.
TEST_F(FlavorRow, ASideFileThatStaysAfterDeleteIsLoggedAndForgotten) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(1);
  row->Data(String(std::string(5000, 'x')));
  row->Save();
  // A non-empty folder in the file's place cannot be removed.
  fs::remove(Bundle() / "1");
  fs::create_directories(Bundle() / "1" / "inside");
  row->Delete();
  ASSERT_FALSE(log.debug.empty());
  EXPECT_EQ(log.debug.back(), "Can't delete file at " + (Bundle() / "1").string());
  EXPECT_EQ(ClippingFlavorRowTPX::FindForUID(1), nullptr) << "the stored row is gone all the same";
}

// Unlike the clipping finder, the flavor parent finder returns a plain vector, and an unknown
// parent gives an empty one. The rows for parent 9 are IDs 1 and 3, in ID order.
TEST_F(FlavorRow, FindersGiveNoneOrAnEmptyList) {
  EXPECT_EQ(ClippingFlavorRowTPX::FindForUID(42), nullptr);
  EXPECT_TRUE(ClippingFlavorRowTPX::FindEntriesForParentUID(42).empty());
  ClippingFlavorRowTPX::Create(9);
  ClippingFlavorRowTPX::Create(8);
  ClippingFlavorRowTPX::Create(9);
  const auto rows = ClippingFlavorRowTPX::FindEntriesForParentUID(9);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->ID(), 1);
  EXPECT_EQ(rows[1]->ID(), 3);
}

// Only bit 0 is read and changed, and the other bits are kept. Stored 6 (binary 110) reads false,
// and setting true queues 7. Stored 7 set to false queues 6. Setting the current value queues
// nothing.
TEST_F(FlavorRow, SystemTranslatedIsBitZeroOfTheFlags) {
  ClippingFlavorRowTPX::Create(1);
  const struct {
    int32_t stored;
    bool set;
    const char* queued;  // nullptr: nothing
  } cases[] = {{6, true, "7"}, {7, false, "6"}, {7, true, nullptr}, {6, false, nullptr}};
  for (const auto& c : cases) {
    DB::SQLExecute("UPDATE clippingFlavorTable SET flags = " + std::to_string(c.stored));
    ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::FindForUID(1);
    EXPECT_EQ(row->IsSystemTranslated(), (c.stored & 1) != 0);
    const size_t mark = trace.size();
    row->IsSystemTranslated(c.set);
    row->Save();
    if (c.queued) {
      EXPECT_EQ(StatementsSince(mark).at(1),
                std::string("UPDATE clippingFlavorTable SET flags='") + c.queued + "' WHERE ID = 1");
    } else {
      EXPECT_EQ(trace.size(), mark) << c.stored;
    }
  }
}

// The encoding column is accepted either as a plain name or as its Base64. An unknown name or
// empty text gives data with no encoding, while the bytes still read back as "hi".
TEST_F(FlavorRow, StoredEncodingNamesAreReadPlainOrInBase64) {
  ClippingFlavorRowTPX::Create(1);
  const struct {
    std::string stored;
    const char* expected;  // nullptr: no encoding
  } cases[] = {{"UTF-8", "UTF-8"},
               {EncodeBase64("UTF-16"), "UTF-16"},
               {"US-ASCII", "US-ASCII"},
               {EncodeBase64("US-ASCII"), "US-ASCII"},
               {"no-such-encoding", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    DB::SQLExecute("UPDATE clippingFlavorTable SET the_data_encoding = '" + c.stored +
                   "', the_data_b64 = 'aGk='");
    const String data = ClippingFlavorRowTPX::FindForUID(1)->Data();
    EXPECT_EQ(data, String("hi"));
    if (c.expected) {
      ASSERT_NE(data.Encoding(), nullptr) << c.stored;
      EXPECT_EQ(data.Encoding()->InternetName(), c.expected);
    } else {
      EXPECT_EQ(data.Encoding(), nullptr) << c.stored;
    }
  }
}

// A record set that holds only three columns makes the constructor log the column names it got and
// throw IncompleteDBRecordException. A null record throws NilObjectException and logs its own
// line.
TEST_F(FlavorRow, ARecordWithoutAColumnIsAnIncompleteRecord) {
  ClippingFlavorRowTPX::Create(1);
  RecordSetPtr partial = DB::SQLSelect("SELECT ID, clippingTablePointer, type FROM clippingFlavorTable");
  EXPECT_THROW(ClippingFlavorRowTPX{partial}, DB::IncompleteDBRecordException);
  ASSERT_FALSE(log.debug.empty());
  EXPECT_EQ(log.debug.back(),
            "ClippingDBManagerTPX.ClippingFlavorRowTPX.Constructor records: ID, clippingTablePointer, type");

  EXPECT_THROW(ClippingFlavorRowTPX{nullptr}, NilObjectException);
  EXPECT_EQ(log.debug.back(), "ClippingDBManagerTPX.ClippingFlavorRowTPX.Constructor: xRecord=nil!");
}

// A missing side file reads as empty data rather than an error. The log line starts with the path
// and an opening parenthesis, and only that prefix is checked.
TEST_F(FlavorRow, ASideFileThatCannotBeReadGivesEmptyData) {
  ClippingFlavorRowTPXPtr row = ClippingFlavorRowTPX::Create(1);
  row->Data(String(std::string(4000, 'r')));
  row->Save();
  fs::remove(Bundle() / "1");
  EXPECT_EQ(ClippingFlavorRowTPX::FindForUID(1)->Data(), String());
  ASSERT_FALSE(log.debug.empty());
  EXPECT_EQ(log.debug.back().rfind("Can't read file at " + (Bundle() / "1").string() + " (", 0), 0u)
      << log.debug.back();
}

}  // namespace

// Discarding removes only side files first created inside the open transaction. File "2" existed
// before, so it survives even though the second row would name it. After the commit, row 3's file
// "3" is named by a committed row and is kept.
TEST_F(FlavorRow, SideFilesNamedOnlyByAnUncommittedTransactionCanBeDiscarded) {
  const std::string big(3000, 'u');
  std::ofstream(Bundle() / "2") << "left by an earlier run";
  ClippingDBManagerTPX::BeginTransaction();
  ClippingFlavorRowTPX::Create(1)->Data(String(big));  // new file "1"
  ClippingFlavorRowTPX::Create(1)->Data(String(big));  // "2" existed before: not its own
  ClippingDBManagerTPX::DiscardUncommittedSideFiles();
  EXPECT_FALSE(fs::exists(Bundle() / "1"));
  EXPECT_TRUE(fs::exists(Bundle() / "2"));

  // Once committed, a row names its file: nothing is left to discard.
  ClippingFlavorRowTPX::Create(1)->Data(String(big));
  ClippingDBManagerTPX::CommitTransaction(false);
  ClippingDBManagerTPX::DiscardUncommittedSideFiles();
  EXPECT_TRUE(fs::exists(Bundle() / "3"));
}
