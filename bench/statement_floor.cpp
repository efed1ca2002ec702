// Captures the store's statements from the SQL trace, replays them, and
// compares two stores by a dump.
#include "statement_floor.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>

#include "platform/files/FolderItem.h"
#include "platform/files/RegularFile.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/SQLiteDatabase.h"
#include "platform/sql/SQLiteRunner.h"
#include "platform/sql/PreparedStatement.h"
#include "support/StoreDump.h"

namespace fs = std::filesystem;

namespace statementfloor {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "statement floor: " << message << "\n";
  std::exit(3);
}

// Reads the values back from the trace's literal form of the statement: the
// shape says where each value stands, and the literal form is the one
// TraceText writes (NULL, a decimal integer, or a text in single quotes with
// its quotes doubled).
bool ReadValues(const std::string& shape, const std::string& traced, std::vector<SQLValue>& values) {
  // Walks the shape and the traced text side by side. Each character other than '?' must match
  // exactly, and each '?' takes one value. For example, shape "VALUES(?,?)" with traced
  // "VALUES('it''s',-7)" gives Text "it's" and then Integer -7. A real number such as 1.5 reads as
  // 1 and then fails on the '.'.
  size_t at = 0;
  for (const char c : shape) {
    if (c != '?') {
      if (at >= traced.size() || traced[at] != c) return false;
      ++at;
      continue;
    }
    if (traced.compare(at, 4, "NULL") == 0) {
      values.push_back(SQLValue::Null());
      at += 4;
    } else if (at < traced.size() && traced[at] == '\'') {
      std::string text;
      // A doubled quote adds one quote to the text. A lone quote closes the text. Reaching the end
      // without a closing quote fails.
      for (++at;; ++at) {
        if (at >= traced.size()) return false;
        if (traced[at] != '\'') {
          text += traced[at];
        } else if (at + 1 < traced.size() && traced[at + 1] == '\'') {
          text += '\'';
          ++at;
        } else {
          ++at;
          break;
        }
      }
      values.push_back(SQLValue::Text(std::move(text)));
    } else {
      // from_chars accepts a leading '-' but not '+', and it fails when no digit follows.
      int64_t number = 0;
      const auto [end, error] = std::from_chars(traced.data() + at, traced.data() + traced.size(), number);
      if (error != std::errc()) return false;
      values.push_back(SQLValue::Integer(number));
      at = static_cast<size_t>(end - traced.data());
    }
  }
  // Text left over after the last part of the shape also counts as a mismatch.
  return at == traced.size();
}

// Matches a leading keyword without regard to case, and the keyword must not run on into a letter.
// So "begin transaction" and "END" match, while "ENDING" does not. Leading spaces are not skipped.
bool IsTransactionControl(const std::string& sql) {
  for (const char* word : {"BEGIN", "COMMIT", "END", "ROLLBACK"}) {
    const size_t n = std::char_traits<char>::length(word);
    if (sql.size() >= n && std::equal(word, word + n, sql.begin(), [](char a, char b) {
          return a == std::toupper(static_cast<unsigned char>(b));
        }) && (sql.size() == n || !std::isalpha(static_cast<unsigned char>(sql[n]))))
      return true;
  }
  return false;
}

// The capture under way. SQLite names each statement as prepared when it
// starts to run; the SQL trace's latest entry holds it with its values.
struct Capturing {
  // The canonical path, compared as text with the name SQLite reports for the connection's main
  // database, so both must be spelled alike.
  std::string store;
  // Filled by the InstallTrace callback and cut back to its latest entry by OnStatement.
  std::vector<std::string> trace;
  std::vector<StatementWithValues> statements;
};
// Global because WatchConnection registers the trace callback with a null context. It is null
// outside CaptureStatements, and a connection still traced after the capture ends then records
// nothing.
Capturing* gCapturing = nullptr;

// SQLITE_TRACE_STMT callback, where p is the statement and x its unexpanded text. For a trigger's
// program, x is a comment beginning "--", which is skipped.
int OnStatement(unsigned, void*, void* p, void* x) {
  Capturing* c = gCapturing;
  auto* statement = static_cast<sqlite3_stmt*>(p);
  const char* text = static_cast<const char*>(x);
  if (!c || c->trace.empty() || !text || std::string_view(text).starts_with("--")) return 0;
  const char* file = sqlite3_db_filename(sqlite3_db_handle(statement), "main");
  // Statements on any other database, such as a converted old file, are left out.
  if (!file || c->store != file) return 0;
  // Older entries are done with; the latest may hold several statements.
  if (c->trace.size() > 1) c->trace.erase(c->trace.begin(), c->trace.end() - 1);
  const std::string& traced = c->trace.back();
  // The shape is the statement's SQL as prepared; the values come from the trace.
  StatementWithValues captured{sqlite3_sql(statement), {}};
  // A statement without parameters cannot be checked by its values, so it counts only when its
  // text appears inside the latest trace entry.
  if (sqlite3_bind_parameter_count(statement) == 0) {
    // A statement the layer runs for itself (none in the trace) is not the store's.
    if (traced.find(captured.shape) == std::string::npos) return 0;
  } else if (!ReadValues(captured.shape, traced, captured.values)) {
    Fail("can't read the values of \"" + captured.shape + "\" from \"" + traced.substr(0, 200) + "\"");
  }
  // Transaction statements are dropped because Replay wraps everything in one transaction of its
  // own.
  if (!IsTransactionControl(captured.shape)) c->statements.push_back(std::move(captured));
  return 0;
}

// Auto-extension entry, run by SQLite for each connection opened while it is registered. Returning
// SQLITE_OK lets the open go on.
int WatchConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, nullptr);
  return SQLITE_OK;
}

// The one place that reaches the SQL layer's trace seam.
// Given a list, the store's statement texts are appended to it (the version-4 kit's and the platform's own are not).
SQLTrace InstallTrace(std::vector<std::string>* trace) {
  // Returns the trace that was installed before, so the caller can put it back. The list must
  // outlive the installed trace.
  return SetSQLTrace([trace](const std::string& text, const SQLOrigin& origin) {
    if (origin.sender == SQLOrigin::Sender::Database) trace->push_back(text);
  });
}

// Numbers are written as their raw 8 bytes in the host's byte order, so a capture file reads back
// correctly only where that order is the same. A string is written as its length followed by its
// bytes.
void Put(std::ostream& out, uint64_t n) { out.write(reinterpret_cast<const char*>(&n), sizeof n); }
void Put(std::ostream& out, const std::string& s) {
  Put(out, s.size());
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A cursor over a whole capture file. `at` never passes the end, so the subtraction in Text cannot
// wrap.
struct Reader {
  std::string bytes;
  size_t at = 0;
  uint64_t Number() {
    uint64_t n = 0;
    if (at + sizeof n > bytes.size()) Fail("capture file cut short");
    std::copy_n(bytes.data() + at, sizeof n, reinterpret_cast<char*>(&n));
    at += sizeof n;
    return n;
  }
  std::string Text() {
    const uint64_t n = Number();
    if (n > bytes.size() - at) Fail("capture file cut short");
    std::string s = bytes.substr(at, n);
    at += n;
    return s;
  }
};

// Written as plain text at the start of a capture file; Load refuses files without it.
constexpr const char* kMagic = "kepla statement capture 1\n";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(fs::file_size(file), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) Fail("can't read " + file.string());
  return bytes;
}

// The store and SQLite's journal, WAL and shared-memory files; SideFiles skips all of these.
bool IsStoreFile(const std::string& name) {
  return name == "master.db" || name == "master.db-journal" || name == "master.db-wal" || name == "master.db-shm";
}

// The store's dump a line a row: the user version, the schema, then each table's rows, every
// value with its length so that no two different rows read alike.
std::string DumpLines(const fs::path& file) {
  // A store that can't be opened gives a single message line, which the comparison then reports as
  // the first difference.
  const storedump::Dump dump = storedump::Read(file, storedump::Open::kReadOnly);
  if (!dump.exists) return "can't open " + file.string();
  std::string out = dump.error.empty() ? "" : "error: " + dump.error;
  if (dump.userVersion) out += "user_version" + std::to_string(*dump.userVersion) + "\n";
  auto rows = [&](const storedump::Table& table) {
    for (const std::vector<std::string>& row : table.rows) {
      // The length prefix keeps values from blending. Row values "a b" and "c" give " 3:a b 1:c",
      // while "a" and "b c" give " 1:a 3:b c".
      for (const std::string& value : row) out += " " + std::to_string(value.size()) + ":" + value;
      out += "\n";
    }
  };
  for (const auto& [name, table] : dump.tables) {
    if (name == "#schema") rows(table);
  }
  for (const auto& [name, table] : dump.tables) {
    if (name == "#schema") continue;
    out += "table " + name + "\n";
    rows(table);
  }
  return out;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(left, l));
    const bool moreExpected = static_cast<bool>(std::getline(right, r));
    if (!more && !moreExpected) return "";
    if (!more || !moreExpected || l != r) {
      return "dump line " + std::to_string(line) + ": replay \"" + (more ? l.substr(0, 200) : "(end)") +
             "\", import \"" + (moreExpected ? r.substr(0, 200) : "(end)") + "\"";
    }
  }
}

}  // namespace

// The statements are returned in the order the store ran them.
std::vector<StatementWithValues> CaptureStatements(const fs::path& store, const std::function<void()>& run) {
  Capturing capturing;
  capturing.store = fs::weakly_canonical(store).string();
  // Undone also when the run throws.
  struct Watch {
    // Installs the trace, then the global, then the auto-extension, and the destructor undoes them
    // in reverse. Only connections opened after registration are traced, so `run` must open the
    // store itself.
    explicit Watch(Capturing& c) : previous(InstallTrace(&c.trace)) {
      gCapturing = &c;
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(WatchConnection));
    }
    ~Watch() {
      sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(WatchConnection));
      SetSQLTrace(std::move(previous));
      gCapturing = nullptr;
    }
    SQLTrace previous;
  };
  {
    // The watch ends before the statements are moved out, so the trace is already restored when
    // the function returns.
    Watch watch(capturing);
    run();
  }
  return std::move(capturing.statements);
}

// A missing folder gives an empty list. The list is sorted by name so CompareStores can walk two
// lists in step.
std::vector<SideFile> SideFiles(const fs::path& folder) {
  std::vector<SideFile> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (IsStoreFile(name)) continue;
    files.push_back({name, ReadFile(entry.path())});
  }
  std::sort(files.begin(), files.end(), [](const SideFile& a, const SideFile& b) { return a.name < b.name; });
  return files;
}

// The layout is: magic, statement count, then for each statement its shape, value count and, per
// value, its kind. An Integer kind adds 8 bytes, Text and Blob kinds add length and bytes, and any
// other kind writes its kind alone. Side files follow as a count, then name and bytes for each.
// Load must read exactly this order.
void Save(const Capture& capture, const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << kMagic;
  Put(out, capture.statements.size());
  for (const StatementWithValues& statement : capture.statements) {
    Put(out, statement.shape);
    Put(out, statement.values.size());
    for (const SQLValue& value : statement.values) {
      Put(out, static_cast<uint64_t>(value.kind));
      if (value.kind == SQLValue::Kind::Integer) Put(out, static_cast<uint64_t>(value.integer));
      if (value.kind == SQLValue::Kind::Text || value.kind == SQLValue::Kind::Blob) Put(out, value.bytes);
    }
  }
  Put(out, capture.sideFiles.size());
  for (const SideFile& side : capture.sideFiles) {
    Put(out, side.name);
    Put(out, side.bytes);
  }
  // Stream errors accumulate, so this single check also covers every earlier write.
  if (!out.flush()) Fail("can't write " + file.string());
}

// Reads the fields in the same order Save writes them. A short file stops the process through
// Reader.
Capture Load(const fs::path& file) {
  Reader r{ReadFile(file)};
  const std::string magic = kMagic;
  if (r.bytes.compare(0, magic.size(), magic) != 0) Fail("not a capture: " + file.string());
  r.at = magic.size();
  Capture capture;
  capture.statements.resize(r.Number());
  for (StatementWithValues& statement : capture.statements) {
    statement.shape = r.Text();
    statement.values.resize(r.Number());
    for (SQLValue& value : statement.values) {
      value.kind = static_cast<SQLValue::Kind>(r.Number());
      if (value.kind == SQLValue::Kind::Integer) value.integer = static_cast<int64_t>(r.Number());
      if (value.kind == SQLValue::Kind::Text || value.kind == SQLValue::Kind::Blob) value.bytes = r.Text();
    }
  }
  capture.sideFiles.resize(r.Number());
  for (SideFile& side : capture.sideFiles) {
    side.name = r.Text();
    side.bytes = r.Text();
  }
  return capture;
}

void Replay(const Capture& capture, const fs::path& folder) {
  fs::create_directories(folder);
  sqlitecore::ConnectionHandle connection;
  if (sqlitecore::Open((folder / "master.db").string(),
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, connection) != SQLITE_OK)
    Fail("can't open the replay's store");
  sqlite3* db = connection.get();
  // Committed as durably as the store's connection commits.
  try {
    sqlitecore::Execute(db, "PRAGMA synchronous = EXTRA", SQLOrigin{});
  } catch (const SQLiteError& e) {
    Fail("can't set the replay's synchronous level: " + e.Message);
  }
  // Keyed by shape. Each distinct shape is prepared once as a persistent statement, then bound,
  // run and reset for every use.
  std::unordered_map<std::string, PreparedStatement> prepared;
  auto run = [&](const StatementWithValues& statement) {
    try {
      auto found = prepared.find(statement.shape);
      if (found == prepared.end()) {
        PreparedStatement made(db, statement.shape, SQLITE_PREPARE_PERSISTENT);
        if (!made) Fail(statement.shape + ": no statement");
        found = prepared.emplace(statement.shape, std::move(made)).first;
      }
      found->second.BindAll(statement.values);
      found->second.RunToEnd();
      // Resetting lets the next statement of the same shape reuse the prepared handle.
      found->second.Reset();
    } catch (const SQLiteError& e) {
      Fail(statement.shape + ": " + e.Message);
    }
  };
  // Begin and commit go through the same cached path as the captured statements.
  const StatementWithValues begin{"BEGIN TRANSACTION", {}}, commit{"COMMIT TRANSACTION", {}};
  run(begin);
  for (const StatementWithValues& statement : capture.statements) run(statement);
  // Written and made durable as the store does it: one sync of the file
  // system before the commit.
  try {
    for (const SideFile& side : capture.sideFiles)
      ReplaceRegularFile(FolderItem::FromPath(folder / side.name), side.bytes);
    if (!capture.sideFiles.empty()) SyncFileSystem(folder);
  } catch (const IOException& e) {
    Fail("can't write the side files: " + e.Message);
  }
  run(commit);
  prepared.clear();
}

// Side files are compared only once the dumps agree, pairing the two sorted lists by position.
// With got {a, b} and want {a}, the result is "side file b not the import's". With got {a} and
// want {a, c}, it is "side file c missing".
std::string CompareStores(const fs::path& folder, const fs::path& expected) {
  const std::string difference = FirstDifference(DumpLines(folder / "master.db"), DumpLines(expected / "master.db"));
  if (!difference.empty()) return difference;
  const std::vector<SideFile> got = SideFiles(folder), want = SideFiles(expected);
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    if (i >= got.size()) return "side file " + want[i].name + " missing";
    if (i >= want.size() || got[i].name != want[i].name) return "side file " + got[i].name + " not the import's";
    if (got[i].bytes != want[i].bytes) return "side file " + got[i].name + " differs";
  }
  return "";
}

}  // namespace statementfloor
