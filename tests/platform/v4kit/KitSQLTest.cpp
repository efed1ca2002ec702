// The kit's SQL: traced as its own work, and stopped by a termination signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/QuitRequest.h"
#include "platform/v4kit/KitTestSupport.h"
#include "support/Guards.h"

namespace {

namespace fs = std::filesystem;
using namespace kittest;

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

}  // namespace
