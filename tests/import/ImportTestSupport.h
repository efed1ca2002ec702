// A scratch HOME for importer tests, with the store reset and the logs and
// terminal captured. GIO reads the Trash's place once per process, so the
// scratch root is fixed for the process (beside the test program, on the
// device of the warning logs that go to the Trash) and emptied for each test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/v4Storage.h"
#include "platform/runtime/QuitRequest.h"
#include "store/ClippingDBManagerTPX.h"
#include "support/CapturingLogSink.h"
#include "support/Programs.h"
#include "support/Query.h"
#include "support/ScriptedConsole.h"
#include "support/StoreReset.h"

namespace importtest {

namespace fs = std::filesystem;

inline fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The rows of a query on an SQLite file, each column as text ("NULL" for NULL).
inline std::vector<std::vector<std::string>> Query(const fs::path& file, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  try {
    for (const testsupport::SQLRow& values : testsupport::Rows(file, sql)) {
      std::vector<std::string>& row = rows.emplace_back();
      for (const SQLValue& value : values) row.push_back(value.kind == SQLValue::Kind::Null ? "NULL" : value.AsText());
    }
  } catch (const SQLiteError& error) {
    ADD_FAILURE() << error.what() << " in " << sql;
  }
  return rows;
}

using storetest::ResetStore;

class ImportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Imports move warning logs out of the program's folder: one at a time
    // across the test processes that share it.
    lockFd_ = ::open((ProgramFolder() / ".import-test.lock").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(lockFd_, 0);
    ASSERT_EQ(::flock(lockFd_, LOCK_EX), 0);

    home_.emplace(ProgramFolder(), "scratch-import-" + std::to_string(::getpid()));
    home_->Enter();
    root = home_->Root();
    fs::create_directories(root / "work");
    ResetStore();
    v4Storage::Finalize();
    ResetQuit();
  }

  void TearDown() override {
    v4Storage::Finalize();
    ResetStore();
    ResetQuit();
    home_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  fs::path DataHome() const { return root / "home/.local/share"; }
  fs::path Bundle() const { return DataHome() / "Kepla/Kepla Clippings.kepladb"; }
  fs::path StoreFile() const { return Bundle() / "master.db"; }
  fs::path TrashFiles() const { return DataHome() / "Trash/files"; }
  fs::path TrashInfo() const { return DataHome() / "Trash/info"; }
  fs::path Temporary() const { return root / "tmp"; }
  fs::path OldDatabase() const { return root / "home/.config/Kepla Clippings.clipdb/Clippings Database"; }

  std::vector<std::vector<std::string>> Store(const std::string& sql) const { return Query(StoreFile(), sql); }

  fs::path root;
  CapturingLogSink log;
  ScriptedConsole console;
  testsupport::ScopedConsole consoleGuard{&console};

 private:
  std::optional<testsupport::ScratchHome> home_;
  int lockFd_ = -1;
};

}  // namespace importtest
