// The version-4 reader and its byte-order fix-ups, on small converted files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/FileUtilities.h"
#include "import/TextUtilities.h"
#include "import/v4Storage.h"
#include "model/OSTypeUtilities.h"
#include "platform/runtime/QuitRequest.h"
#include "support/Guards.h"
#include "support/ScriptedConsole.h"
#include "support/V4Fixture.h"

namespace {

namespace fs = std::filesystem;
using v4fixture::Code;
using v4fixture::V4File;

// Builds a byte string from small integers, so tests can spell out exact bytes, zeros included.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::vector<int32_t> Values(const List<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

class Reader : public ::testing::Test {
 protected:
  // Closes the reader's database after each test, so the next test finds the reader closed.
  void TearDown() override { v4Storage::Finalize(); }

  // Writes a format-1 file, converts it and opens the copy as the reader's database.
  void Open(const std::function<void(V4File&)>& fill) {
    // Removes the file of any earlier Open in the same test before writing a new one.
    fs::remove(dir_ / "old");
    {
      V4File file(dir_ / "old");
      fill(file);
    }
    // The reader opens only the converted copy, never the format-1 file itself.
    Valentina::Convert_1_2(FolderItem::FromPath(dir_ / "old"), FolderItem::FromPath(dir_ / "copy"), true, "", "", 0);
    ASSERT_TRUE(v4Storage::OpenDatabase(FolderItem::FromPath(dir_ / "copy")));
  }

  // Writes the rows straight into a file of the converted format, without the
  // conversion's checks: what the reader alone makes of rows that the
  // conversion refuses.
  void OpenUnchecked(const std::function<void(V4File&)>& fill) {
    fs::remove(dir_ / "unchecked");
    {
      // The 2 makes V4File write the converted format directly, so rows the conversion would
      // refuse still reach the reader.
      V4File file(dir_ / "unchecked", 2);
      fill(file);
    }
    ASSERT_TRUE(v4Storage::OpenDatabase(FolderItem::FromPath(dir_ / "unchecked")));
  }

  v4fixture::ScratchDir dir_{"reader"};
};

TEST_F(Reader, PositionsComeInRecordOrder) {
  Open([](V4File&) {});
  // An old database with no sets gives an empty list.
  EXPECT_TRUE(Values(v4Storage::GetClippingSetPositions()).empty());
  // The reader holds one database at a time, so it is closed before the next Open.
  v4Storage::Finalize();
  Open([](V4File& f) {
    f.AddSet(1, 3, "c", 0);
    f.AddSet(2, 1, "a", 0);
    f.AddSet(3, 7, "g", 0);
    f.AddSet(4, -2, "neg", 0);
  });
  // The positions come back in RecID order, unsorted, and negative ones included.
  EXPECT_EQ(Values(v4Storage::GetClippingSetPositions()), (std::vector<int32_t>{3, 1, 7, -2}));
}

TEST_F(Reader, BinsFollowClippingPositionsAndLeaveGapsEmpty) {
  Open([](V4File& f) {
    f.AddSet(1, 1, "gaps", 3);
    f.AddClipping(1, 1, 5, "five", 1);
    f.AddClipping(2, 1, 2, "two", 1);
    f.AddSet(2, 2, "no clippings", 10);
  });
  auto gaps = v4Storage::GetClippingSet(1);
  // The bin count is the larger of the stored binCount, 3, and the highest clipping position, 5.
  // Bins 1, 3 and 4 stay empty.
  EXPECT_EQ(gaps->GetBinCount(), 5);
  for (int32_t bin : {1, 3, 4}) EXPECT_EQ(gaps->GetClipping(bin), nullptr) << bin;
  ASSERT_NE(gaps->GetClipping(2), nullptr);
  EXPECT_EQ(gaps->GetClipping(2)->GetName(), String("two"));
  EXPECT_EQ(gaps->GetClipping(5)->GetName(), String("five"));

  auto empty = v4Storage::GetClippingSet(2);
  // With no clippings the stored binCount of 10 stands, and every bin is empty.
  EXPECT_EQ(empty->GetBinCount(), 10);
  for (int32_t bin = 1; bin <= 10; ++bin) EXPECT_EQ(empty->GetClipping(bin), nullptr) << bin;

  // Position 0 is element 0, which is no bin.
  v4Storage::Finalize();
  OpenUnchecked([](V4File& f) {
    f.AddSet(3, 3, "zero", 2);
    f.AddClipping(3, 3, 0, "at zero", 1);
  });
  auto zero = v4Storage::GetClippingSet(3);
  // The clipping at position 0 does not raise the bin count above 2.
  EXPECT_EQ(zero->GetBinCount(), 2);
  ASSERT_NE(zero->GetClipping(0), nullptr);
  EXPECT_EQ(zero->GetClipping(0)->GetName(), String("at zero"));
}

TEST_F(Reader, EachClippingComesFromItsOwnSet) {
  // Two sets hold a clipping at bin 1; the other set's clipping has the lower record ID.
  Open([](V4File& f) {
    f.AddSet(1, 1, "first", 1);
    f.AddSet(2, 2, "second", 1);
    f.AddClipping(1, 1, 1, "of the first set", 1);
    f.AddClipping(2, 2, 1, "of the second set", 1);
    f.AddFlavor(1, 1, 1, Code("utf8"), "one");
    f.AddFlavor(2, 2, 1, Code("utf8"), "two");
  });
  // Looking up a clipping by set 2 and position 1 finds record 2, not record 1, even though both
  // sit at position 1.
  EXPECT_EQ(v4Storage::GetClippingRecordID(2, 1), 2);
  auto second = v4Storage::GetClippingSet(2);
  EXPECT_EQ(second->GetClipping(1)->GetName(), String("of the second set"));
  EXPECT_EQ(second->GetClipping(1)->GetFlavorAtPosition(1)->GetData(), String("two"));
  EXPECT_EQ(v4Storage::GetClippingSet(1)->GetClipping(1)->GetName(), String("of the first set"));
}

TEST_F(Reader, ClippingFieldsNamesAndDates) {
  // A Mac Roman set name and a clipping name that is not valid UTF-8 pass as they are.
  const std::string kSetName = "Caf\x8E \"quoted\" \xff";
  const std::string kClippingName = "na\xc3\xafve \xff";
  // The reader's dates keep their six parts even when today's day does not
  // exist in the stored month.
  testsupport::ScopedClock clock(1706659200);  // 2024-01-31
  Open([&](V4File& f) {
    f.AddSet(1, 1, kSetName, 1, "2005-02-15 13:14:15", "2006-02-28 23:59:59");
    f.AddClipping(1, 1, 1, kClippingName, 1, "", 3, "2004-02-29 01:02:03", "2007-04-30 10:20:30");
    f.AddFlavor(1, 1, 1, Code("TEXT"), "x");
  });
  auto set = v4Storage::GetClippingSet(1);
  // The set name's bytes come back unchanged and carry no encoding. The clipping name keeps its
  // bytes and is tagged UTF-8.
  EXPECT_EQ(set->GetName().Bytes(), kSetName);
  EXPECT_EQ(set->GetName().Encoding(), nullptr);
  EXPECT_EQ(set->GetCreationDateTime()->SQLDateTime(), "2005-02-15 13:14:15");
  EXPECT_EQ(set->GetModificationDateTime()->SQLDateTime(), "2006-02-28 23:59:59");
  auto clipping = set->GetClipping(1);
  EXPECT_EQ(clipping->GetName().Bytes(), kClippingName);
  ASSERT_NE(clipping->GetName().Encoding(), nullptr);
  EXPECT_EQ(clipping->GetName().Encoding()->InternetName(), "UTF-8");
  EXPECT_EQ(clipping->GetPreviewStyle(), 3);
  EXPECT_EQ(clipping->GetCreationDateTime()->SQLDateTime(), "2004-02-29 01:02:03");
  EXPECT_EQ(clipping->GetModificationDateTime()->SQLDateTime(), "2007-04-30 10:20:30");
}

TEST_F(Reader, FlavorsInPositionOrderWithOnlyUtxtSwapped) {
  const std::string be = Bytes({0x00, 0x48, 0x00, 0x69});
  Open([&](V4File& f) {
    f.AddSet(1, 1, "s", 1);
    f.AddClipping(1, 1, 1, "c", 1);
    // Stored out of position order.
    f.AddFlavor(10, 1, 4, Code("utf8"), "Hi");
    f.AddFlavor(11, 1, 2, Code("ut16"), be);
    f.AddFlavor(12, 1, 1, Code("utxt"), be);
    f.AddFlavor(13, 1, 3, Code("utxt"), Bytes({0x00, 0x41, 0x00}));
    f.AddFlavor(14, 1, 5, Code("TEXT"), be);
  });
  auto clipping = v4Storage::GetClippingSet(1)->GetClipping(1);
  ASSERT_EQ(clipping->GetFlavorCount(), 5);
  struct Expected {
    const char* code;
    std::string data;
  };
  const Expected expected[] = {{"utxt", Bytes({0x48, 0x00, 0x69, 0x00})},
                               {"ut16", be},
                               {"utxt", Bytes({0x41, 0x00, 0x00})},  // the odd byte stays
                               {"utf8", "Hi"},
                               {"TEXT", be}};
  // Flavors come back in position order, not RecID order. Only the 'utxt' ones have their byte
  // pairs swapped, and an odd last byte stays where it was.
  for (int32_t i = 1; i <= 5; ++i) {
    auto flavor = clipping->GetFlavorAtPosition(i);
    EXPECT_EQ(flavor->GetScrapType(false), OSTypeUtilities::OSType(String(expected[i - 1].code))) << i;
    EXPECT_EQ(flavor->GetData().Bytes(), expected[i - 1].data) << i;
  }
  ASSERT_NE(clipping->GetFlavorAtPosition(1)->GetData().Encoding(), nullptr);
  // Swapped 'utxt' data is tagged UTF-16.
  EXPECT_EQ(clipping->GetFlavorAtPosition(1)->GetData().Encoding()->InternetName(), "UTF-16");
  EXPECT_EQ(clipping->GetFileAlias(), String(""));
}

TEST_F(Reader, FileAliasesAndOtherKinds) {
  Open([](V4File& f) {
    f.AddSet(1, 1, "s", 5);
    f.AddClipping(1, 1, 1, "nine", 2, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    f.AddClipping(2, 1, 2, "five", 2, Bytes({1, 2, 3, 4, 5}));
    f.AddClipping(3, 1, 3, "three", 2, Bytes({1, 2, 3}));
    // Kinds without meaning keep their kind and get neither flavors nor alias.
    f.AddClipping(4, 1, 4, "kind 3", 3, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    f.AddClipping(5, 1, 5, "kind 0", 0);
    f.AddFlavor(1, 4, 1, Code("utf8"), "ignored");
    f.AddFlavor(2, 5, 1, Code("utf8"), "ignored");
    // A file clipping reads no flavor rows.
    f.AddFlavor(3, 1, 1, Code("utf8"), "ignored");
  });
  auto set = v4Storage::GetClippingSet(1);
  // The 9-byte alias has its first two 4-byte words reversed and keeps byte 9. The 5-byte alias
  // has only its first word reversed, and the 3-byte alias is too short for any change.
  EXPECT_EQ(set->GetClipping(1)->GetFileAlias().Bytes(), Bytes({4, 3, 2, 1, 8, 7, 6, 5, 9}));
  EXPECT_EQ(set->GetClipping(1)->GetFileAlias().Encoding(), nullptr);
  EXPECT_EQ(set->GetClipping(1)->GetFlavorCount(), 0);
  EXPECT_EQ(set->GetClipping(2)->GetFileAlias().Bytes(), Bytes({4, 3, 2, 1, 5}));
  EXPECT_EQ(set->GetClipping(3)->GetFileAlias().Bytes(), Bytes({1, 2, 3}));
  for (int32_t bin : {4, 5}) {
    auto clipping = set->GetClipping(bin);
    EXPECT_EQ(clipping->GetType(), bin == 4 ? 3 : 0);
    EXPECT_EQ(clipping->GetFlavorCount(), 0);
    EXPECT_TRUE(clipping->GetFileAlias().IsEmpty());
  }
}

TEST_F(Reader, SendsExactlyItsStatementsWithTheKitDefaults) {
  Open([](V4File& f) {
    f.AddSet(7, -3, "negative", 0);
    f.AddSet(8, 12, "other", 0);
    f.AddClipping(1000000, 7, 2, "data", 1);
    f.AddClipping(21, 7, 1, "file", 2, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    f.AddClipping(22, 7, 3, "kind 3", 3);
    f.AddClipping(23, 8, 2, "elsewhere", 1);
    // An ID above the signed 32-bit range: the bytes are still found by it.
    f.AddFlavor(3000000000, 1000000, 1, Code("utf8"), "x");
  });
  std::vector<std::string> sent;
  {
    // Every statement must come from the kit with a cursor. Each cursor must use the same
    // location, lock and direction values.
    testsupport::ScopedSQLTrace tracing([&](const std::string& query, const SQLOrigin& origin) {
      ASSERT_EQ(origin.sender, SQLOrigin::Sender::Kit) << query;
      const CursorOptions* cursor = origin.cursor;
      ASSERT_NE(cursor, nullptr) << query;
      sent.push_back(query);
      EXPECT_EQ(std::vector<int32_t>({cursor->location, cursor->lock, cursor->direction}),
                std::vector<int32_t>({1, 2, 1}))
          << query;
    });
    v4Storage::GetClippingSetPositions();
    v4Storage::GetClippingSet(-3);
    EXPECT_EQ(Values(v4Storage::GetClippingSetRecordIDs()), (std::vector<int32_t>{7, 8}));
    v4Storage::GetClippingSetForRecordID(8);
  }

  auto s3 = [](const char* set) {
    return std::string("SELECT \"position\", RecID FROM clippingTable WHERE clippingSetPointer=") + set +
           " ORDER BY \"position\"";
  };
  auto s5 = [](const char* id) {
    return std::string(
               "SELECT creationDateTime, modificationDateTime, name, previewStyle, type FROM clippingTable WHERE RecID=") +
           id;
  };
  auto s6 = [](const char* id) {
    return std::string("SELECT RecID, type FROM clippingFlavorTable WHERE clippingPointer=") + id +
           " ORDER BY \"position\"";
  };
  const std::string s2 = "SELECT RecID, creationDateTime, modificationDateTime, name, binCount FROM clippingSetTable WHERE ";
  // The expected sequence runs as follows. First the positions query, then set -3 and its
  // clippings by position. For clipping 21 (file) come its fields and then its alias. For 1000000
  // (data) come its fields, its flavors and each flavor's data by RecID, with 3000000000 passed
  // through unchanged. For 22 (kind 3) come its fields only. The record-ID query repeats the
  // positions query, and then set 8 follows by RecID.
  const std::vector<std::string> expected = {
      "SELECT RecID, \"position\" FROM clippingSetTable",
      s2 + "\"position\"=-3",
      s3("7"),
      s5("21"),
      "SELECT fileAlias FROM clippingTable WHERE RecID=21",
      s5("1000000"),
      s6("1000000"),
      "SELECT \"data\" FROM clippingFlavorTable WHERE RecID=3000000000",
      s5("22"),
      "SELECT RecID, \"position\" FROM clippingSetTable",
      s2 + "RecID=8",
      s3("8"),
      s5("23"),
      s6("23"),
  };
  EXPECT_EQ(sent, expected);
}

TEST_F(Reader, FixUpsOnTheirOwn) {
  const String tagged(Bytes({0, 'a', 0}), Encodings::MacRoman());
  // The swap works even on MacRoman-tagged bytes and retags the result as UTF-16. An empty string
  // stays empty.
  const String swapped = TextUtilities::SwitchUTF16TextEndianness(tagged);
  EXPECT_EQ(swapped.Bytes(), Bytes({'a', 0, 0}));
  EXPECT_EQ(swapped.Encoding()->InternetName(), "UTF-16");
  EXPECT_EQ(TextUtilities::SwitchUTF16TextEndianness(String("")).Bytes(), "");
  EXPECT_EQ(FileUtilities::SwitchFileAliasEndianness(String(Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Encodings::UTF8())),
            String(Bytes({4, 3, 2, 1, 8, 7, 6, 5})));
  // The alias swap returns bytes with no encoding, whatever the input carried.
  EXPECT_EQ(FileUtilities::SwitchFileAliasEndianness(String(Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Encodings::UTF8()))
                .Encoding(),
            nullptr);
  EXPECT_EQ(FileUtilities::SwitchFileAliasEndianness(String("")).Bytes(), "");
}

TEST_F(Reader, OpenAndFinalize) {
  // A missing file, none, and a file the kit cannot open.
  EXPECT_FALSE(v4Storage::OpenDatabase(FolderItem::FromPath(dir_ / "missing")));
  EXPECT_EQ(v4Storage::clippingsDatabase, nullptr);
  EXPECT_FALSE(v4Storage::OpenDatabase(nullptr));
  { V4File unconverted(dir_ / "format1"); }
  EXPECT_FALSE(v4Storage::OpenDatabase(FolderItem::FromPath(dir_ / "format1")));
  // A failed open still leaves the database object in place, so a read throws VException. After
  // Finalize there is no object, and the same read throws NilObjectException.
  EXPECT_THROW(v4Storage::GetClippingSetPositions(), VException);  // the object stays, not open
  v4Storage::Finalize();
  EXPECT_EQ(v4Storage::clippingsDatabase, nullptr);
  EXPECT_THROW(v4Storage::GetClippingSetPositions(), NilObjectException);

  Open([](V4File& f) { f.AddSet(1, 1, "s", 0); });
  VDatabasePtr held = v4Storage::clippingsDatabase;
  ASSERT_NE(held, nullptr);
  // The opened database uses date format 2 with "-" and ":" separators, which matches the stored
  // "YYYY-MM-DD HH:MM:SS" text.
  EXPECT_EQ(held->DateFormat, 2);
  EXPECT_EQ(held->DateSep, "-");
  EXPECT_EQ(held->TimeSep, ":");
  v4Storage::Finalize();
  // Finalize closes the database as well as dropping the reader's pointer. A second call finds
  // nothing to close.
  EXPECT_FALSE(held->IsOpen());
  EXPECT_EQ(v4Storage::clippingsDatabase, nullptr);
  v4Storage::Finalize();  // nothing left to close
  EXPECT_EQ(v4Storage::clippingsDatabase, nullptr);
}

TEST_F(Reader, ReadFailuresPassOn) {
  OpenUnchecked([](V4File& f) {
    f.AddSet(1, 1, "s", 0);
    f.AddClipping(1, 1, -1, "below the bins", 1);
  });
  // Position -1 is below the bins and throws OutOfBoundsException.
  EXPECT_THROW(v4Storage::GetClippingSet(1), OutOfBoundsException);
  // A set position that no set holds gives a cursor without a record.
  EXPECT_THROW(v4Storage::GetClippingSet(9), VException);
}

TEST(ReaderEngine, AnEngineThatDoesNotStartIsReportedAndEndsTheProgram) {
  ScriptedConsole console;
  testsupport::ScopedConsole guard(&console);
  ResetQuit();
  // A normal start sets the kit's cache size and does not ask the program to quit.
  v4Storage::Initialize();
  EXPECT_EQ(Valentina::CacheSize(), 5242880);
  EXPECT_FALSE(QuitRequested());

  {
    testsupport::ScopedV4Engine noEngine(false);
    // When the engine does not start, Initialize prints the message, waits at a prompt and throws
    // EndException. It also requests a quit with exit code 0.
    EXPECT_THROW(v4Storage::Initialize(), EndException);
  }
  EXPECT_EQ(console.output, "\nValentina was not initialized!\n\nPress Return to continue: ");
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(QuitExitCode(), 0);
  // Clears the quit request so that later tests do not see it.
  ResetQuit();
}

}  // namespace
