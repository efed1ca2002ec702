// The conversion: the old file checked and copied, live content only, into a
// private copy in format 2.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files/FileDescriptor.h"
#include "platform/files/RegularFile.h"
#include "platform/sql/SQLiteRunner.h"
#include "platform/v4kit/FormatCheck.h"
#include "platform/v4kit/KitSQL.h"
#include "platform/v4kit/PrivateFolder.h"
#include "platform/v4kit/V4Schema.h"
#include "platform/v4kit/Valentina.h"

namespace Valentina {

namespace {

// Whether a side file of SQLite's beside the old file holds anything.
bool HasSideFile(const std::string& path) {
  struct stat side {};
  return ::stat(path.c_str(), &side) == 0 && S_ISREG(side.st_mode) && side.st_size > 0;
}

// The old file as SQLite should read it. Normally the file itself, immutable.
// A WAL file left beside it holds committed changes, and a rollback journal
// the pages that undo a write cut short; an immutable read would miss either.
// Then the file and its side files are copied into a private folder and opened
// there normally, so SQLite completes or rolls back what they hold; a side
// file that cannot be taken along or played fails the read, never the
// half-written pages.
class OldDatabase {
 public:
  explicit OldDatabase(const std::string& path) {
    std::vector<std::string> sides;
    for (const char* suffix : {"-wal", "-journal"}) {
      if (HasSideFile(path + suffix)) sides.push_back(suffix);
    }
    if (sides.empty()) {
      db_ = OpenImmutable(path);
      return;
    }
    folder_ = std::make_unique<PrivateFolder>();
    const std::filesystem::path copy = *folder_ / "old";
    std::error_code ec;
    std::filesystem::copy_file(path, copy, ec);
    for (const std::string& suffix : sides) {
      if (!ec) std::filesystem::copy_file(path + suffix, copy.string() + suffix, ec);
    }
    if (ec) ThrowErrno("Cannot copy the database file " + path, ec.value());
    db_ = OpenFile(copy.string(), SQLITE_OPEN_READWRITE, "Cannot open the database file", path);
  }
  OldDatabase(const OldDatabase&) = delete;
  OldDatabase& operator=(const OldDatabase&) = delete;

  sqlite3* get() const { return db_.get(); }

 private:
  std::unique_ptr<PrivateFolder> folder_;  // declared first: the connection closes before it goes
  sqlitecore::ConnectionHandle db_;
};

// The copy's name: whatever stands there is removed first, and the finished
// copy is put there only while the name is still free, never through a link,
// so that nobody else can own, read or have planted it, and no other name
// appears beside it, even for a moment. Whatever cannot be removed there makes
// this fail.
class ConvertedCopy {
 public:
  explicit ConvertedCopy(const std::string& path) : path_(path) {
    std::remove(path.c_str());
    struct stat left {};
    if (::lstat(path.c_str(), &left) == 0) ThrowErrno("Cannot create the converted database " + path, EEXIST);
  }

  // Puts the finished file at from (our own, in a private folder) at the
  // name: moved there within one file system, so the temporary folder never
  // holds it twice; copied when the name is on another one. Not durable: a
  // copy cut short is made again.
  void Take(const std::string& from) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL: a file system that cannot refuse to replace in a rename.
    if (errno != EXDEV && errno != EINVAL) ThrowErrno("Cannot create the converted database " + path_, errno);
    std::unique_ptr<NewFile> file;
    try {
      file = std::make_unique<NewFile>(path_, 0600, NewFile::Placement::AtFreeName, NewFile::Durability::None);
    } catch (const IOException& e) {
      ThrowErrno("Cannot create the converted database " + path_, e.ErrorNumber);
    }
    Fill(file->Fd(), from);
    try {
      file->Commit();
    } catch (const IOException& e) {
      ThrowErrno("Cannot write the converted database " + path_, e.ErrorNumber);
    }
  }

 private:
  // Writes the bytes of the file at from into to.
  void Fill(int to, const std::string& from) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) ThrowErrno("Cannot write the converted database " + path_, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowErrno("Cannot write the converted database " + path_, errno);
      if (got == 0) return;
      if (!WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(got)))) {
        ThrowErrno("Cannot write the converted database " + path_, errno != 0 ? errno : EIO);
      }
    }
  }

  std::string path_;
};

// A backup takes the source's header along, and a WAL-mode one makes the copy
// look for a WAL of its own beside it: mark it a plain rollback-journal
// database (header bytes 18 and 19). Only while no connection has the file
// open.
void MarkRollbackJournal(int fd, const std::string& path) {
  static const unsigned char kVersions[2] = {1, 1};
  const ssize_t n = ::pwrite(fd, kVersions, sizeof kVersions, 18);
  if (n != static_cast<ssize_t>(sizeof kVersions)) {
    ThrowErrno("Cannot write the converted database " + path, n < 0 ? errno : EIO);
  }
}

// The copy as SQLite writes it: no journal, temporary data in memory, so
// nothing of SQLite's takes room in the temporary folder beside it; no syncs
// either, as a copy cut short is removed anyway.
sqlitecore::ConnectionHandle OpenCopy(const std::string& name, const std::string& path) {
  auto db = OpenFile(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, "Cannot convert into", path);
  Execute(db.get(), "PRAGMA journal_mode=OFF;PRAGMA temp_store=MEMORY;PRAGMA synchronous=OFF",
          "Cannot convert into " + path);
  return db;
}

// Closes the connection, with the error of a write it still had to make.
void CloseCopy(sqlitecore::ConnectionHandle& db, const std::string& path) {
  const int rc = sqlite3_close(db.get());
  if (rc != SQLITE_OK) ThrowSQLite(db.get(), "Cannot convert into " + path, rc);
  db.release();
}

// The old file is one that can be converted into a copy at newPath.
void CheckOldFile(const std::string& oldPath, const std::string& newPath) {
  struct stat info {};
  if (::stat(oldPath.c_str(), &info) != 0) throw VException("The database file " + oldPath + " does not exist");
  if (!S_ISREG(info.st_mode)) throw VException("The database file " + oldPath + " is not a file");
  if (info.st_size == 0) throw VException("The database file " + oldPath + " is empty");
  std::error_code ec;
  if (std::filesystem::equivalent(oldPath, newPath, ec)) {
    throw VException("The converted database cannot replace the database file " + oldPath);
  }
}

// The copy while it is made: its name freed first, then its content written
// into a file of a private folder, since VACUUM INTO writes a journal beside
// its output, and moved to the name when finished.
class LiveCopy {
 public:
  explicit LiveCopy(const std::string& newPath)
      : name_(newPath),
        newPath_(newPath),
        path_(folder_ / "live"),
        // Made here, private, and empty, as VACUUM INTO requires.
        fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (!fd_) ThrowErrno("Cannot convert into " + newPath_, errno);
  }
  LiveCopy(const LiveCopy&) = delete;
  LiveCopy& operator=(const LiveCopy&) = delete;

  // The live content of source, temporary data in memory.
  void Fill(sqlite3* source) {
    Execute(source, "PRAGMA temp_store=MEMORY", "Cannot convert into " + newPath_);
    try {
      sqlitecore::Run(source, nullptr, StatementWithValues{"VACUUM INTO ?", {SQLValue::Text(path_.string())}}, nullptr,
                      kOwnWork);
    } catch (const SQLiteError& e) {
      ThrowSQLite(e, "Cannot convert into " + newPath_);
    }
  }

  // Marks the written file a rollback-journal database and closes it: closing
  // it once SQLite has it open would drop SQLite's locks.
  void MarkAndClose() {
    MarkRollbackJournal(fd_.Get(), newPath_);
    fd_.Reset();
  }

  // Indexes, the tables' statistics and the format-2 mark; without records
  // the tables are emptied first.
  void FinishAsFormat2(bool loadRecords) {
    auto target = OpenCopy(path_.string(), newPath_);
    std::string sql = "BEGIN;";
    if (!loadRecords) {
      for (const v4schema::Table& table : v4schema::kTables) sql += "DELETE FROM " + std::string(table.name) + ";";
    }
    // Clippings are looked up by set and position and flavors by clipping;
    // without these every look-up would scan a whole table. The set table
    // gets none: an unsorted query over it must keep giving record order.
    sql +=
        "CREATE INDEX IF NOT EXISTS kepla_clipping_set ON clippingTable(clippingSetPointer, \"position\");"
        "CREATE INDEX IF NOT EXISTS kepla_flavor_clipping ON clippingFlavorTable(clippingPointer, \"position\");"
        // With the tables' real sizes the planner walks the few sets and
        // looks clippings up, instead of walking every clipping per look-up.
        "ANALYZE;"
        "PRAGMA user_version=2;"
        "COMMIT;";
    Execute(target.get(), sql, "Cannot convert into " + newPath_);
    CloseCopy(target, newPath_);
  }

  void MoveToName() { name_.Take(path_.string()); }

 private:
  ConvertedCopy name_;  // declared first: the name is freed before the folder is made
  std::string newPath_;
  PrivateFolder folder_;
  std::filesystem::path path_;
  UniqueFd fd_;  // closed before the folder goes
};

// Only the live content, rebuilt page by page through SQLite's caches: the
// copy's size follows the rows, not the free pages of the old file, and memory
// stays bounded whatever the file's size. The name is freed only once the old
// file has passed its check.
std::unique_ptr<LiveCopy> CopyLiveContent(const std::string& oldPath, const std::string& newPath) {
  std::unique_ptr<LiveCopy> copy;  // outlives the connection to the old file
  // Read-only, and nothing made beside it: the old file is the user's only copy.
  OldDatabase source(oldPath);
  CheckFormat1(source.get(), oldPath);
  copy = std::make_unique<LiveCopy>(newPath);
  copy->Fill(source.get());
  return copy;
}  // a copy of the old file, where one was made, goes before the copy grows

}  // namespace

void Convert_1_2(const FolderItemPtr& inOldDb_Version1, const FolderItemPtr& inNewDb_Version2, bool inLoadRecords,
                 const std::string& /*inDb1Key*/, const std::string& /*inStructureDb1Key*/,
                 int32_t /*inNewSegmentSize*/) {
  if (!inOldDb_Version1 || !inNewDb_Version2) throw NilObjectException("No database file given");
  // What killed runs left in the temporary folder are copies of the user's clippings.
  RemoveAbandonedFolders();
  const std::string oldPath = inOldDb_Version1->NativePath();
  const std::string newPath = inNewDb_Version2->NativePath();
  CheckOldFile(oldPath, newPath);
  const std::unique_ptr<LiveCopy> copy = CopyLiveContent(oldPath, newPath);
  copy->MarkAndClose();
  copy->FinishAsFormat2(inLoadRecords);
  copy->MoveToName();
}

}  // namespace Valentina
