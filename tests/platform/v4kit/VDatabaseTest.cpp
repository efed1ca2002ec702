// Opening a converted copy and querying it, with bound values and without locks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/v4kit/KitTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kittest;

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
  auto names = [&](const StatementWithValues& query) {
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
    const StatementWithValues query{shape, {SQLValue::Integer(position)}};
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

}  // namespace
