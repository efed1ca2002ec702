// The store tests' fixtures: a scratch home with fresh folders, a closed store, and the
// SQL trace, debug log and terminal captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/Console.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/sql/SQLiteDatabase.h"
#include "store/ClippingDBManagerTPX.h"
#include "support/CapturingLogSink.h"
#include "support/Guards.h"
#include "support/Programs.h"
#include "support/ScriptedConsole.h"
#include "support/StoreReset.h"

namespace storetest {

// The one capturing sink; it installs itself for the fixture's lifetime.
using CapturingSink = ::CapturingLogSink;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.emplace("store");
    home_->Enter();
    root = home_->Root();
    ResetStore();
    ResetQuit();
  }

  void TearDown() override {
    ResetStore();
    ResetQuit();
    home_.reset();
  }

  // The home's variables; whatever is changed through it comes back when the test ends.
  testsupport::ScopedEnv& Env() { return home_->Env(); }

  std::filesystem::path SupportFolder() const { return root / "home/.local/share/Kepla"; }
  std::filesystem::path Bundle() const { return SupportFolder() / "Kepla Clippings.kepladb"; }
  std::filesystem::path DatabasePath() const { return Bundle() / "master.db"; }

  // The trace entries that change the store or its transactions (no queries).
  std::vector<std::string> Statements() const {
    std::vector<std::string> out;
    for (const std::string& s : trace) {
      if (s.rfind("SELECT", 0) != 0) out.push_back(s);
    }
    return out;
  }

  // A second, independent connection to the store file.
  SQLiteDatabasePtr OpenDirect() const {
    auto db = std::make_shared<SQLiteDatabase>();
    db->DatabaseFile = FolderItem::FromPath(DatabasePath());
    EXPECT_TRUE(db->Connect()) << db->ErrorMessage();
    return db;
  }

  // The rows of a query as text, "|" between columns, run by the sqlite3 program.
  std::vector<std::string> Sqlite3(const std::string& query) const {
    std::vector<std::string> lines;
    const std::string command = "sqlite3 -batch -noheader '" + DatabasePath().string() + "' \"" + query + "\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  std::filesystem::path root;
  std::vector<std::string> trace;
  CapturingSink log;
  ScriptedConsole console;

 private:
  std::optional<testsupport::ScratchHome> home_;
  testsupport::ScopedConsole consoleGuard_{&console};
  testsupport::ScopedSQLTrace traceGuard_{&trace};
};

// The row tests' fixture: an opened store, the trace cleared, and one table's stored values.
class RowTest : public StoreTest {
 protected:
  explicit RowTest(std::string table) : table_(std::move(table)) {}

  void SetUp() override {
    StoreTest::SetUp();
    ClippingDBManagerTPX::Init();
    trace.clear();
  }

  // One column of the stored row as the sqlite3 program prints quote() of it.
  std::string Stored(int32_t id, const std::string& column) {
    RecordSetPtr rs = ClippingDBManagerTPX::SQLSelect("SELECT quote(" + column + ") AS v FROM " + table_ +
                                                      " WHERE ID = " + std::to_string(id));
    return rs && !rs->IsEOF() ? rs->Field("v")->StringValue().Bytes() : "<no row>";
  }

 private:
  std::string table_;
};

}  // namespace storetest

namespace storetest {
// Names a parameterised test after its row's name field.
struct RowName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& row) const {
    return row.param.name;
  }
};
}  // namespace storetest

namespace storetest {
// Fixes the clock and the local zone for the life of the object.
class FixedTime {
 public:
  FixedTime(int64_t unixSeconds, const char* zone) : zone_(zone), clock_(unixSeconds) {}
  void Set(int64_t unixSeconds) { clock_.Set(unixSeconds); }

 private:
  testsupport::ZoneGuard zone_;
  testsupport::ScopedClock clock_;
};

// 2024-03-05 10:00:00 UTC.
inline constexpr int64_t kTenUTC = 1709632800;
}  // namespace storetest
