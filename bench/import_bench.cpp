// Times the import of version-4 databases into the version-5 store, and two
// floors: the same rows written with prepared statements in one transaction,
// and the statements the import sent to the store replayed (statement_floor.h).
// Each case runs in a child process of its own so that its peak resident
// memory is its own.
#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "import/Kepla4Importer.h"
#include "import/v4Storage.h"
#include "model/Clipping.h"
#include "model/ClippingSet.h"
#include "platform/codec/Codec.h"
#include "platform/files/FolderItem.h"
#include "platform/log/Log.h"
#include "platform/runtime/List.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/sql/SQLiteRunner.h"
#include "platform/sql/PreparedStatement.h"
#include "platform/v4kit/Valentina.h"
#include "statement_floor.h"
#include "store/ClippingDBManagerTPX.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

class QuietSink : public LogSink {
 public:
  void Debug(const std::string&) override {}
  void System(int, const std::string&) override {}
};

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::cerr << "failed: " << command << "\n";
    std::exit(2);
  }
}

// The SQLite file opened, made when missing; exits when it can't be.
sqlitecore::ConnectionHandle OpenOrExit(const fs::path& file) {
  sqlitecore::ConnectionHandle db;
  const int rc = sqlitecore::Open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db);
  if (rc != SQLITE_OK) {
    std::cerr << "can't open " << file.string() << ": " << sqlitecore::Message(rc, db.get()) << "\n";
    std::exit(2);
  }
  return db;
}

// A version-4 database with `clippings` clippings in `sets` sets (plus the
// sample's one empty set), 3 flavors each, 5 % large flavors, 5 % file clippings.
fs::path MakeSample(const fs::path& dir, int sets, int clippings, int seed) {
  const fs::path file = dir / ("v4-" + std::to_string(seed) + ".db");
  std::ostringstream cmd;
  cmd << "'" << KEPLA_SAMPLE_TOOL << "' --output '" << file.string() << "' --seed " << seed
      << " --sets " << sets + 1 << " --clippings " << clippings / sets
      << " --flavors 3 --large-share 0.05 --file-share 0.05 --force >/dev/null";
  Run(cmd.str());
  return file;
}

// A version-4 database with one set of `clippings` data clippings of
// `perClipping` flavors each, whose first `count` flavors (in clipping order)
// hold `size` bytes each (not all alike, so nothing on the way can shrink them).
fs::path MakeLargeSample(const fs::path& dir, int clippings, int perClipping, int count, size_t size) {
  const fs::path file = dir / ("v4-large-" + std::to_string(clippings) + "-" + std::to_string(count) + ".db");
  std::ostringstream cmd;
  cmd << "'" << KEPLA_SAMPLE_TOOL << "' --output '" << file.string() << "' --sets 1 --clippings " << clippings
      << " --flavors " << perClipping << " --large-share 0 --file-share 0 --force >/dev/null";
  Run(cmd.str());
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const sqlitecore::ConnectionHandle db = OpenOrExit(file);
  const StatementWithValues update{
      "UPDATE clippingFlavorTable SET data = ?1 WHERE RecID IN (SELECT f.RecID FROM clippingFlavorTable f "
      "JOIN clippingTable t ON f.clippingPointer = t.RecID WHERE t.type = 1 ORDER BY t.RecID, f.\"position\" "
      "LIMIT ?2)",
      {SQLValue::Blob(std::move(bytes)), SQLValue::Integer(count)}};
  try {
    sqlitecore::Run(db.get(), nullptr, update, nullptr, SQLOrigin{});
  } catch (const SQLiteError& e) {
    std::cerr << "can't enlarge " << file.string() << ": " << e.Message << "\n";
    std::exit(2);
  }
  if (sqlite3_changes(db.get()) != count) {
    std::cerr << "can't enlarge " << file.string() << ": " << sqlite3_changes(db.get()) << " flavors changed, not "
              << count << "\n";
    std::exit(2);
  }
  return file;
}

// A version-4 database of one set holding one small data clipping, changed by
// `edit` (a declared bin count, a high bin position).
fs::path MakeEditedSample(const fs::path& dir, const std::string& edit) {
  const fs::path file = dir / "v4-edited.db";
  std::ostringstream cmd;
  cmd << "'" << KEPLA_SAMPLE_TOOL << "' --output '" << file.string()
      << "' --sets 1 --clippings 1 --flavors 1 --large-share 0 --file-share 0 --force >/dev/null";
  Run(cmd.str());
  const sqlitecore::ConnectionHandle db = OpenOrExit(file);
  try {
    sqlitecore::Execute(db.get(), edit, SQLOrigin{});
  } catch (const SQLiteError& e) {
    std::cerr << "can't edit " << file.string() << ": " << e.Message << "\n";
    std::exit(2);
  }
  return file;
}

// A scratch home: the store, the temporary folder and the Trash live there.
fs::path ScratchHome(const std::string& name) {
  fs::path home = fs::temp_directory_path() / ("kepla-bench-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(home);
  fs::create_directories(home / "tmp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
  return home;
}

// A home made before, used as it is.
void UseHome(const fs::path& home) {
  fs::create_directories(home / "tmp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
}

fs::path StoreFolder(const fs::path& home) { return home / "data" / "Kepla" / "Kepla Clippings.kepladb"; }

double ImportOnce(const fs::path& v4) {
  Kepla4Importer importer;
  List<String> names;
  const auto start = Clock::now();
  if (!importer.ImportVDB(FolderItem::FromPath(v4), names)) {
    std::cerr << "import failed\n";
    std::exit(2);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads every set of the database into memory (not timed).
std::vector<ClippingSetPtr> ReadAll(const fs::path& v4, const fs::path& scratch) {
  Valentina::Init(8 * 1024 * 1024);
  auto copy = FolderItem::FromPath(scratch / "floor_copy");
  fs::remove(copy->Path());
  Valentina::Convert_1_2(FolderItem::FromPath(v4), copy, true, "", "", 0);
  if (!v4Storage::OpenDatabase(copy)) std::exit(2);
  std::vector<ClippingSetPtr> sets;
  for (int32_t position : v4Storage::GetClippingSetPositions()) sets.push_back(v4Storage::GetClippingSet(position));
  v4Storage::Finalize();
  return sets;
}

// Binds the row's values to placeholders 1, 2, ..., writes the row and leaves the statement
// reset for the next: the values need live only for the call, and none is copied.
void Insert(PreparedStatement& statement, std::initializer_list<SQLValue> row) {
  int index = 0;
  for (const SQLValue& value : row) statement.Bind(++index, value);
  statement.RunToEnd();
  statement.Reset();
}

// The same rows the import writes, with bound values, in one transaction.
double FloorOnce(const std::vector<ClippingSetPtr>& sets, const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path file = folder / "master.db";
  const auto start = Clock::now();
  sqlitecore::ConnectionHandle connection = OpenOrExit(file);
  sqlite3* db = connection.get();
  try {
    sqlitecore::Execute(db,
                        "CREATE TABLE clippingSetTable (ID Integer, creationDateTime TimeStamp, modificationDateTime "
                        "TimeStamp, the_position Integer, name Text, binCount Integer);"
                        "CREATE INDEX idx_clippingSetTable_ID ON clippingSetTable (ID);"
                        "CREATE TABLE clippingTable (ID Integer, clippingSetTablePointer Integer, creationDateTime "
                        "TimeStamp, modificationDateTime TimeStamp, the_position Integer, name Text, previewStyle "
                        "SmallInt, type Integer, fileAlias_b64 Blob);"
                        "CREATE INDEX idx_clippingTable_ID ON clippingTable (ID);"
                        "CREATE TABLE clippingFlavorTable (ID Integer, clippingTablePointer Integer, type Integer, uti "
                        "Text, flags SmallInt, the_data_encoding Text, the_data_b64 Blob, the_data_filename Text, "
                        "the_data_filetype Integer, the_data_MD5 Blob);"
                        "CREATE INDEX idx_clippingFlavorTable_ID ON clippingFlavorTable (ID);"
                        "CREATE TABLE clippingsSettingsTable (currentClippingSetPosition Integer);"
                        "BEGIN TRANSACTION",
                        SQLOrigin{});
    PreparedStatement setRow(db, "INSERT INTO clippingSetTable VALUES (?,?,?,?,?,?)");
    PreparedStatement clipRow(db, "INSERT INTO clippingTable VALUES (?,?,?,?,?,?,?,?,?)");
    PreparedStatement flavorRow(db, "INSERT INTO clippingFlavorTable VALUES (?,?,?,NULL,NULL,?,?,?,NULL,?)");
    int64_t setID = 0, clipID = 0, flavorID = 0;
    int32_t position = 0;
    for (const auto& set : sets) {
      ++setID;
      ++position;
      Insert(setRow,
             {SQLValue::Integer(setID), SQLValue::Text(set->GetCreationDateTime()->SQLDateTime()),
              SQLValue::Text(set->GetModificationDateTime()->SQLDateTime()), SQLValue::Integer(position),
              SQLValue::Text(set->GetName().Bytes() + " (from Kepla 4)"), SQLValue::Integer(set->GetBinCount())});
      for (const auto& [bin, clip] : set->OccupiedBins()) {
        ++clipID;
        const String& alias = clip->GetFileAlias();
        Insert(clipRow, {SQLValue::Integer(clipID), SQLValue::Integer(setID),
                         SQLValue::Text(clip->GetCreationDateTime()->SQLDateTime()),
                         SQLValue::Text(clip->GetModificationDateTime()->SQLDateTime()), SQLValue::Integer(bin),
                         SQLValue::Text(clip->GetName().Bytes()), SQLValue::Integer(clip->GetPreviewStyle()),
                         SQLValue::Integer(clip->GetType()),
                         alias.IsEmpty() ? SQLValue::Null() : SQLValue::Text(EncodeBase64(alias.Bytes(), 76))});
        for (int32_t f = 1; f <= clip->GetFlavorCount(); ++f) {
          auto flavor = clip->GetFlavorAtPosition(f);
          const String& data = flavor->GetData();
          ++flavorID;
          const bool large = data.LenB() > 2048;
          if (large) {
            std::ofstream(folder / std::to_string(flavorID), std::ios::binary)
                .write(data.Bytes().data(), static_cast<std::streamsize>(data.LenB()));
          }
          Insert(flavorRow,
                 {SQLValue::Integer(flavorID), SQLValue::Integer(clipID), SQLValue::Integer(flavor->GetScrapType(true)),
                  data.Encoding() ? SQLValue::Text(data.Encoding()->InternetName()) : SQLValue::Null(),
                  large ? SQLValue::Null() : SQLValue::Text(EncodeBase64(data.Bytes(), 76)),
                  large ? SQLValue::Text(std::to_string(flavorID)) : SQLValue::Null(),
                  SQLValue::Text(EncodeBase64(MD5(data.Bytes())))});
        }
      }
    }
    sqlitecore::Execute(db, "COMMIT TRANSACTION", SQLOrigin{});
  } catch (const SQLiteError& e) {
    std::cerr << "floor: " << e.Message << "\n";
    std::exit(2);
  }
  connection.reset();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One case in this process; prints "seconds peakKiB".
int RunCase(const std::string& kind, int sets, int clippings, int preload) {
  QuietSink quiet;
  System::SetLogSink(&quiet);
  const fs::path home = ScratchHome(kind + std::to_string(clippings));
  const fs::path v4 = MakeSample(home, sets, clippings, 7);
  double seconds = 0;
  if (kind == "import") {
    if (preload > 0) ImportOnce(MakeSample(home, 20, preload, 11));
    seconds = ImportOnce(v4);
  } else {
    const auto all = ReadAll(v4, home);
    seconds = FloorOnce(all, home / "floor");
  }
  std::printf("%.6f %ld\n", seconds, PeakRssKiB());
  fs::remove_all(home);
  return 0;
}

struct Result {
  double seconds = 0;
  long peakKiB = 0;
};

// The replay's files in one folder: the sample, the home whose store the
// import starts from, the home the captured import wrote, and the capture.
struct ReplayFiles {
  fs::path root;
  fs::path V4() const { return root / "v4-7.db"; }
  fs::path Initial() const { return root / "initial"; }
  fs::path Captured() const { return root / "captured"; }
  fs::path CaptureFile() const { return root / "capture.bin"; }
  fs::path Run() const { return root / "run"; }
};

// Makes the sample and the store the import starts from.
int PrepareCase(const fs::path& root, int sets, int clippings, int preload) {
  QuietSink quiet;
  System::SetLogSink(&quiet);
  const ReplayFiles files{root};
  MakeSample(root, sets, clippings, 7);
  UseHome(files.Initial());
  if (preload > 0) ImportOnce(MakeSample(root, 20, preload, 11));
  fs::remove_all(files.Initial() / "tmp");
  return 0;
}

// Imports into a copy of the initial store, keeping what the store received.
int CaptureCase(const fs::path& root) {
  QuietSink quiet;
  System::SetLogSink(&quiet);
  const ReplayFiles files{root};
  fs::remove_all(files.Captured());
  fs::copy(files.Initial(), files.Captured(), fs::copy_options::recursive);
  UseHome(files.Captured());
  const fs::path store = StoreFolder(files.Captured());
  std::set<std::string> before;
  for (const auto& side : statementfloor::SideFiles(store)) before.insert(side.name);
  statementfloor::Capture capture;
  capture.statements = statementfloor::CaptureStatements(store / "master.db", [&] { ImportOnce(files.V4()); });
  for (auto& side : statementfloor::SideFiles(store)) {
    if (!before.count(side.name)) capture.sideFiles.push_back(std::move(side));
  }
  statementfloor::Save(capture, files.CaptureFile());
  return 0;
}

int ImportProcessCase(const fs::path& home, const fs::path& v4) {
  QuietSink quiet;
  System::SetLogSink(&quiet);
  UseHome(home);
  ImportOnce(v4);
  return 0;
}

int ReplayCase(const fs::path& home, const fs::path& capture) {
  statementfloor::Replay(statementfloor::Load(capture), StoreFolder(home));
  return 0;
}

// Runs the command, timed as a whole process from its start to its end; with
// `actions` and `env` its standard streams and environment are those given.
Result SpawnedWith(std::vector<std::string> all, const posix_spawn_file_actions_t* actions, char* const* env) {
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, all.front().c_str(), actions, nullptr, argv.data(), env) != 0) {
    std::cerr << "can't start " << all.front() << "\n";
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "case failed: " << all.front() << " " << (all.size() > 1 ? all[1] : "") << "\n";
    std::exit(2);
  }
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
}

// Runs the binary with the arguments, timed as a whole process from its start
// to its end, so that its own start and exit are counted as the import's are.
Result Spawned(const std::string& binary, const std::vector<std::string>& args) {
  std::vector<std::string> all{binary};
  all.insert(all.end(), args.begin(), args.end());
  return SpawnedWith(std::move(all), nullptr, environ);
}

// The whole program as a user runs it, in a home made ready for it (see
// ProgramRun); prints "seconds peakKiB" as a case does. The program runs in a
// PID namespace of its own, so it can neither see nor quit a main application
// the user has running; both builds pay the same for that. This process is
// small when it starts the program, so the peak it reports is the program's:
// a child started by the large benchmark itself would count the benchmark's.
int ProgramRunCase(const std::string& program, const fs::path& home) {
  UseHome(home);
  std::vector<std::string> argv{"unshare", "--pid", "--fork", "--mount-proc"};
  if (geteuid() != 0) argv.insert(argv.begin() + 1, {"--user", "--map-current-user"});
  argv.insert(argv.end(), {program, "--dialogs=terminal"});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (home / "answers.txt").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (home / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Result r = SpawnedWith(argv, &actions, environ);
  posix_spawn_file_actions_destroy(&actions);
  std::printf("%.6f %ld\n", r.seconds, r.peakKiB);
  return 0;
}

// Runs a command that prints "seconds peakKiB" and reads that.
Result Measured(const std::vector<std::string>& command) {
  std::ostringstream cmd;
  for (const std::string& word : command) cmd << "'" << word << "' ";
  FILE* pipe = popen(cmd.str().c_str(), "r");
  Result r;
  if (!pipe || std::fscanf(pipe, "%lf %ld", &r.seconds, &r.peakKiB) != 2) {
    std::cerr << "case failed: " << cmd.str() << "\n";
    std::exit(2);
  }
  if (pclose(pipe) != 0) {
    std::cerr << "case failed: " << cmd.str() << "\n";
    std::exit(2);
  }
  return r;
}

// Runs one case in a child process of `binary`. An older build of this
// benchmark understands the same "--case" line and prints the same
// "seconds peakKiB", which is what lets the two be run side by side.
Result Child(const std::string& binary, const std::string& kind, int sets, int clippings, int preload) {
  return Measured({binary, "--case", kind, std::to_string(sets), std::to_string(clippings), std::to_string(preload)});
}

// The whole program on the old database `v4`, in `home` (emptied first is up
// to the caller): the database where the program looks for it, the dialogs
// answered on the terminal (import, OK, keep the old files).
Result ProgramRun(const std::string& self, const std::string& program, const fs::path& home, const fs::path& v4) {
  const fs::path old = home / "config" / "Kepla Clippings.clipdb";
  fs::create_directories(old);
  fs::copy_file(v4, old / "Clippings Database", fs::copy_options::overwrite_existing);
  std::ofstream(home / "answers.txt") << "1\n\n2\n\n\n";
  const Result r = Measured({self, "--program-run", program, home.string()});
  std::ifstream in(home / "out.txt");
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (said.find("Import from Kepla 4 was successful") == std::string::npos) {
    std::cerr << program << " did not import (see " << (home / "out.txt").string() << ")\n";
    std::exit(2);
  }
  return r;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Medians over several runs of one case.
struct Medians {
  double seconds = 0;
  long peakKiB = 0;
};

Medians Summarise(const std::vector<Result>& runs) {
  std::vector<double> seconds;
  std::vector<long> peaks;
  for (const Result& r : runs) {
    seconds.push_back(r.seconds);
    peaks.push_back(r.peakKiB);
  }
  return {Median(seconds), Median(peaks)};
}

struct Options {
  std::string output;
  std::string baseline;      // an older import_bench to compare with
  std::string name = "new";  // how the report names this build and the older one
  std::string baselineName = "old";
  // The whole programs run side by side: this build's, and the older build's
  // (by default the one beside its import_bench, in OLD/build-bench/src/).
  std::string program = KEPLA_PROGRAM;
  std::string baselineProgram;
  int runs = 3;
  bool manySetsOnly = false;  // only the section on many sets and declared bin counts
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--baseline") {
      o.baseline = value();
    } else if (arg == "--runs") {
      o.runs = std::atoi(value().c_str());
    } else if (arg == "--name") {
      o.name = value();
    } else if (arg == "--baseline-name") {
      o.baselineName = value();
    } else if (arg == "--baseline-program") {
      o.baselineProgram = value();
    } else if (arg == "--many-sets") {
      o.manySetsOnly = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "usage: import_bench [--baseline OLD_IMPORT_BENCH] [--baseline-program OLD_KEPLA_MIGRATOR] "
                   "[--baseline-name TEXT] [--name TEXT] [--runs N] [--many-sets] [RESULTS.md]\n";
      std::exit(2);
    } else {
      o.output = arg;
    }
  }
  if (o.runs < 1) o.runs = 1;
  if (!o.baseline.empty() && access(o.baseline.c_str(), X_OK) != 0) {
    std::cerr << "not an executable: " << o.baseline << "\n";
    std::exit(2);
  }
  if (!o.baseline.empty() && o.baselineProgram.empty()) {
    o.baselineProgram = (fs::path(o.baseline).parent_path().parent_path() / "src" / "kepla-migrator").string();
  }
  if (!o.baselineProgram.empty() && access(o.baselineProgram.c_str(), X_OK) != 0) {
    std::cerr << "not an executable: " << o.baselineProgram
              << " (build the older checkout's kepla-migrator too, or give --baseline-program)\n";
    std::exit(2);
  }
  return o;
}

std::string Today() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&t));
  return buf;
}

// The modes the benchmark starts itself (or an older build of it) in for one case; none when
// the arguments ask for the whole run.
std::optional<int> RunChildMode(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 6 && mode == "--case") {
    return RunCase(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (argc == 6 && mode == "--prepare") {
    return PrepareCase(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (argc == 3 && mode == "--capture") return CaptureCase(argv[2]);
  if (argc == 4 && mode == "--import-process") return ImportProcessCase(argv[2], argv[3]);
  if (argc == 4 && mode == "--replay") return ReplayCase(argv[2], argv[3]);
  if (argc == 4 && mode == "--program-run") return ProgramRunCase(argv[2], argv[3]);
  return std::nullopt;
}

// Every run of one case, by what ran.
struct Runs {
  std::vector<Result> fresh, old, floor, importProcess, replay, program, oldProgram;
};

// A set of large flavors for the whole program.
struct LargeShape {
  int clippings, perClipping, count;
  const char* label;
};

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kLarge = 200 * kMiB;

// Runs the cases. The builds take turns, and which one goes first alternates from one run
// to the next, so that a slow spell of a shared machine falls on both.
class Measuring {
 public:
  Measuring(const Options& opt, std::string self)
      : opt_(opt), self_(std::move(self)), compare_(!opt.baseline.empty()),
        compareProgram_(!opt.baselineProgram.empty()) {}

  // The replay's statements are this build's: an older build is only ever asked for its import.
  Runs Case(int sets, int clippings, int preload, bool withFloor) const {
    Runs runs;
    const ReplayFiles files{fs::temp_directory_path() / ("kepla-bench-" + std::to_string(getpid()) + "-replay")};
    const auto freshRun = [&] {
      fs::remove_all(files.Run());
      fs::copy(files.Initial(), files.Run(), fs::copy_options::recursive);
      return files.Run().string();
    };
    if (withFloor) {
      fs::remove_all(files.root);
      fs::create_directories(files.root);
      const std::string root = files.root.string();
      Spawned(self_, {"--prepare", root, std::to_string(sets), std::to_string(clippings), std::to_string(preload)});
      Spawned(self_, {"--capture", root});
    }
    for (int i = 0; i < opt_.runs; ++i) {
      const bool oldFirst = compare_ && i % 2 == 0;
      if (oldFirst) runs.old.push_back(Child(opt_.baseline, "import", sets, clippings, preload));
      runs.fresh.push_back(Child(self_, "import", sets, clippings, preload));
      if (compare_ && !oldFirst) runs.old.push_back(Child(opt_.baseline, "import", sets, clippings, preload));
      if (withFloor) runs.floor.push_back(Child(self_, "floor", sets, clippings, 0));
      if (withFloor) {
        runs.importProcess.push_back(Spawned(self_, {"--import-process", freshRun(), files.V4().string()}));
        runs.replay.push_back(Spawned(self_, {"--replay", freshRun(), files.CaptureFile().string()}));
        const std::string difference =
            statementfloor::CompareStores(StoreFolder(files.Run()), StoreFolder(files.Captured()));
        if (!difference.empty()) {
          std::cerr << "the replay's store is not the import's (" << clippings << " clippings): " << difference
                    << "\n";
          std::exit(2);
        }
        ProgramRuns(runs, i, [&] { return fs::path(freshRun()); }, files.V4());
      }
    }
    if (withFloor) fs::remove_all(files.root);
    return runs;
  }

  // The import of `sets` sets of one clipping each (the sample adds one empty set), or of
  // `clippings` clippings in 20 sets when sets is 20; no floors.
  Runs Imports(int sets, int clippings) const {
    Runs runs;
    for (int i = 0; i < opt_.runs; ++i) {
      const bool oldFirst = compare_ && i % 2 == 0;
      if (oldFirst) runs.old.push_back(Child(opt_.baseline, "import", sets, clippings, 0));
      runs.fresh.push_back(Child(self_, "import", sets, clippings, 0));
      if (compare_ && !oldFirst) runs.old.push_back(Child(opt_.baseline, "import", sets, clippings, 0));
    }
    return runs;
  }

  // The whole program on one set of one small clipping, changed by `edit`.
  Runs Edited(const std::string& edit) const {
    const fs::path root = fs::temp_directory_path() / ("kepla-bench-" + std::to_string(getpid()) + "-edited");
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path v4 = MakeEditedSample(root, edit);
    const fs::path home = root / "home";
    Runs runs;
    for (int i = 0; i < opt_.runs; ++i) {
      ProgramRuns(runs, i, [&] {
        fs::remove_all(home);
        return home;
      }, v4);
    }
    fs::remove_all(root);
    return runs;
  }

  // The whole program on one set of large flavors.
  Runs LargeFlavors(const LargeShape& shape) const {
    const fs::path root = fs::temp_directory_path() / ("kepla-bench-" + std::to_string(getpid()) + "-large");
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path v4 = MakeLargeSample(root, shape.clippings, shape.perClipping, shape.count, kLarge);
    const fs::path home = root / "home";
    const auto freshHome = [&] {
      fs::remove_all(home);
      return home;
    };
    Runs runs;
    for (int i = 0; i < opt_.runs; ++i) ProgramRuns(runs, i, freshHome, v4);
    fs::remove_all(root);
    return runs;
  }

 private:
  // The two whole programs, taking turns, each on a fresh copy of the home.
  void ProgramRuns(Runs& runs, int i, const std::function<fs::path()>& freshHome, const fs::path& v4) const {
    const bool oldFirst = compareProgram_ && i % 2 == 1;
    if (oldFirst) runs.oldProgram.push_back(ProgramRun(self_, opt_.baselineProgram, freshHome(), v4));
    runs.program.push_back(ProgramRun(self_, opt_.program, freshHome(), v4));
    if (compareProgram_ && !oldFirst) {
      runs.oldProgram.push_back(ProgramRun(self_, opt_.baselineProgram, freshHome(), v4));
    }
  }

  const Options& opt_;
  const std::string self_;
  const bool compare_;
  const bool compareProgram_;
};

// The report: the cases' table, growth and memory, then the whole program's table. Each
// row goes to standard output as soon as it is known.
class Report {
 public:
  explicit Report(const Options& opt)
      : opt_(opt), compare_(!opt.baseline.empty()), compareProgram_(!opt.baselineProgram.empty()) {
    report_ << "# Import benchmark\n\n"
            << "Machine: " << sysconf(_SC_NPROCESSORS_ONLN) << " cores; date " << Today()
            << ". Version-4 samples with 3 flavors per clipping, 5 % of flavors over 2,048 bytes, "
            << "5 % file clippings, 20 sets. The import is timed from conversion to close (no dialogs); "
            << "the floor writes the same rows with prepared statements in one transaction. "
            << "The replay runs the very statements the import sent to the store (captured from one import "
            << "of the case), each shape prepared once with the import's values bound, in one transaction, "
            << "on a fresh copy of the store the import starts from, and writes the import's side files; "
            << "its store is checked to equal that import's (every row, the schema and the side files). "
            << "The replay and the import process are each timed as a whole process, start to exit. ";
    if (compare_) {
      report_ << "Build " << opt_.name << " is compared with build " << opt_.baselineName
              << " in the same run: each case runs " << opt_.runs
              << " times in each build, the two taking turns, and every figure is the median.\n\n"
              << "| case | clippings | " << opt_.name << " import s | " << opt_.baselineName
              << " import s | speed-up " << opt_.baselineName << " / " << opt_.name << " | floor s | " << opt_.name
              << " import / floor | replay s | " << opt_.name << " import process s | " << opt_.name
              << " import process / replay | " << opt_.name << " peak RSS MiB | " << opt_.baselineName
              << " peak RSS MiB |\n"
              << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    } else {
      report_ << "Each case runs " << opt_.runs << " times; every figure is the median.\n\n"
              << "| case | clippings | import s | clippings/s | floor s | import / floor | replay s | "
              << "import process s | import process / replay | peak RSS MiB |\n"
              << "|---|---|---|---|---|---|---|---|---|---|\n";
    }
  }

  // A case with its floors: its row in the cases' table, and the program's in the other.
  void CaseRow(const std::string& label, int clippings, int preload, const Runs& runs) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", Summarise(runs.program).seconds / Summarise(runs.replay).seconds);
    ProgramRow(label + ", " + std::to_string(clippings) + " clippings", runs, ratio);
    const Medians imp = Summarise(runs.fresh);
    const Medians floor = Summarise(runs.floor);
    const Medians replay = Summarise(runs.replay);
    const Medians process = Summarise(runs.importProcess);
    char line[512];
    if (compare_) {
      const Medians old = Summarise(runs.old);
      if (preload == 0) oldSeconds_[clippings] = old.seconds;
      std::snprintf(line, sizeof line,
                    "| %s | %d | %.3f | %.3f | %.2f | %.3f | %.1f | %.3f | %.3f | %.2f | %.1f | %.1f |\n",
                    label.c_str(), clippings, imp.seconds, old.seconds, old.seconds / imp.seconds, floor.seconds,
                    imp.seconds / floor.seconds, replay.seconds, process.seconds, process.seconds / replay.seconds,
                    imp.peakKiB / 1024.0, old.peakKiB / 1024.0);
    } else {
      std::snprintf(line, sizeof line, "| %s | %d | %.3f | %.0f | %.3f | %.1f | %.3f | %.3f | %.2f | %.1f |\n",
                    label.c_str(), clippings, imp.seconds, clippings / imp.seconds, floor.seconds,
                    imp.seconds / floor.seconds, replay.seconds, process.seconds, process.seconds / replay.seconds,
                    imp.peakKiB / 1024.0);
    }
    if (preload == 0) freshSeconds_[clippings] = imp.seconds;
    report_ << line;
    std::cout << line << std::flush;
  }

  // A row of the whole program's table; `last` fills its last column.
  void ProgramRow(const std::string& label, const Runs& runs, const std::string& last) {
    const Medians program = Summarise(runs.program);
    char line[512];
    if (compareProgram_) {
      const Medians old = Summarise(runs.oldProgram);
      std::snprintf(line, sizeof line, "| %s | %.3f | %.3f | %.2f | %.1f | %.1f | %s |\n", label.c_str(),
                    program.seconds, old.seconds, old.seconds / program.seconds, program.peakKiB / 1024.0,
                    old.peakKiB / 1024.0, last.c_str());
    } else {
      std::snprintf(line, sizeof line, "| %s | %.3f | %.1f | %s |\n", label.c_str(), program.seconds,
                    program.peakKiB / 1024.0, last.c_str());
    }
    programTable_ << line;
    std::cout << line << std::flush;
  }

  // From the empty-store cases of 1,000 and 30,000 clippings.
  void Growth() {
    auto exponent = [](std::map<int, double>& s) {
      return std::to_string(std::log(s[30000] / s[1000]) / std::log(30.0)).substr(0, 4);
    };
    report_ << "\nGrowth exponent of the import time from 1,000 to 30,000 clippings: " << exponent(freshSeconds_);
    if (compare_) report_ << " (" << opt_.baselineName << ": " << exponent(oldSeconds_) << ")";
    report_ << "\n\n";
  }

  // Memory follows the largest set, not the database.
  void Memory(const Runs& oneSet, const Runs& hundredSets) {
    auto memory = [](const std::vector<Result>& one, const std::vector<Result>& hundred) {
      return "one set of 10,000 " + std::to_string(Summarise(one).peakKiB / 1024) + " MiB; 100 sets of 100 " +
             std::to_string(Summarise(hundred).peakKiB / 1024) + " MiB";
    };
    report_ << "Peak memory, 10,000 clippings: ";
    if (compare_) {
      report_ << opt_.name << ": " << memory(oneSet.fresh, hundredSets.fresh) << "; " << opt_.baselineName << ": "
              << memory(oneSet.old, hundredSets.old) << ".\n";
    } else {
      report_ << memory(oneSet.fresh, hundredSets.fresh) << ".\n";
    }
  }

  // Sets of one clipping each against the same clippings in 20 sets: the cost follows
  // the sets linearly. `bySets` holds the runs by number of sets.
  void ManySets(const std::map<int, Runs>& bySets, const Runs& twentySets, int clippings) {
    std::ostringstream text;
    auto seconds = [](const std::vector<Result>& runs) { return Summarise(runs).seconds; };
    const double newTwenty = seconds(twentySets.fresh);
    const double oldTwenty = compare_ ? seconds(twentySets.old) : 0;
    text << "\n## Many sets\n\n"
         << "Sets of one clipping each (the sample adds one empty set), against the same " << clippings
         << " clippings in 20 sets; the import as in the first table, " << opt_.runs << " runs, medians.";
    if (compare_) text << " Builds " << opt_.name << " and " << opt_.baselineName << " take turns.";
    text << "\n\n| sets | " << opt_.name << " import s | " << opt_.name << " / " << clippings << " in 20 sets |";
    if (compare_) {
      text << " " << opt_.baselineName << " import s | " << opt_.baselineName << " / " << clippings
           << " in 20 sets | speed-up " << opt_.baselineName << " / " << opt_.name << " |\n|---|---|---|---|---|---|\n";
    } else {
      text << "\n|---|---|---|\n";
    }
    char line[256];
    for (const auto& [sets, runs] : bySets) {
      const double s = seconds(runs.fresh);
      if (compare_) {
        const double old = seconds(runs.old);
        std::snprintf(line, sizeof line, "| %d | %.3f | %.2f | %.3f | %.2f | %.1f |\n", sets, s, s / newTwenty, old,
                      old / oldTwenty, old / s);
      } else {
        std::snprintf(line, sizeof line, "| %d | %.3f | %.2f |\n", sets, s, s / newTwenty);
      }
      text << line;
    }
    if (compare_) {
      std::snprintf(line, sizeof line, "| %d clippings in 20 sets | %.3f | 1.00 | %.3f | 1.00 | %.1f |\n", clippings,
                    newTwenty, oldTwenty, oldTwenty / newTwenty);
    } else {
      std::snprintf(line, sizeof line, "| %d clippings in 20 sets | %.3f | 1.00 |\n", clippings, newTwenty);
    }
    text << line;
    const int low = bySets.begin()->first;
    const int high = bySets.rbegin()->first;
    auto exponent = [&](const std::vector<Result>& lowRuns, const std::vector<Result>& highRuns) {
      std::snprintf(line, sizeof line, "%.2f",
                    std::log(seconds(highRuns) / seconds(lowRuns)) / std::log(static_cast<double>(high) / low));
      return std::string(line);
    };
    text << "\nGrowth exponent of the import time from " << low << " to " << high
         << " sets: " << exponent(bySets.at(low).fresh, bySets.at(high).fresh);
    if (compare_) text << " (" << opt_.baselineName << ": " << exponent(bySets.at(low).old, bySets.at(high).old) << ")";
    text << "\n";
    manySets_ << text.str();
    std::cout << text.str() << std::flush;
  }

  // The whole program's peak on one clipping in a set whose bins are declared far beyond it.
  void DeclaredBins(const std::vector<std::pair<std::string, Runs>>& shapes) {
    std::ostringstream text;
    text << "\nThe whole program (run as for its table) on one set of one small clipping, " << opt_.runs
         << " runs, medians; the bound is 64 MiB and 1 KiB a clipping (the set's data and its largest flavor are a "
         << "few bytes).\n\n| shape | " << opt_.name << " peak RSS MiB |";
    if (compareProgram_) text << " " << opt_.baselineName << " peak RSS MiB |";
    text << " bound MiB |\n|---|---|" << (compareProgram_ ? "---|" : "") << "---|\n";
    char line[256];
    for (const auto& [label, runs] : shapes) {
      if (compareProgram_) {
        std::snprintf(line, sizeof line, "| %s | %.1f | %.1f | 64.0 |\n", label.c_str(),
                      Summarise(runs.program).peakKiB / 1024.0, Summarise(runs.oldProgram).peakKiB / 1024.0);
      } else {
        std::snprintf(line, sizeof line, "| %s | %.1f | 64.0 |\n", label.c_str(),
                      Summarise(runs.program).peakKiB / 1024.0);
      }
      text << line;
    }
    manySets_ << text.str();
    std::cout << text.str() << std::flush;
  }

  // Only the many sets and declared bins.
  std::string ManySetsText() const { return manySets_.str(); }

  // The whole report, the program's table last.
  std::string Text() const {
    std::ostringstream text;
    text << report_.str() << "\n## The whole program\n\n"
         << "The program itself, as a user runs it: the old database where it looks for it, the dialogs answered "
         << "on the terminal (import, OK, keep the old files), timed from its start to its exit, each run on a fresh "
         << "copy of the case's home and in a PID namespace of its own (both builds pay the same for that). ";
    if (compareProgram_) {
      text << "Build " << opt_.name << "'s program is compared with build " << opt_.baselineName
           << "'s, the two taking turns; " << opt_.runs << " runs each, medians. The last column gives, for the "
           << "cases above, " << opt_.name << "'s program against the replay of its statements, and for large "
           << "flavors the bound of the peak memory (the set's data, its largest flavor and 64 MiB).\n\n"
           << "| case | " << opt_.name << " program s | " << opt_.baselineName << " program s | speed-up "
           << opt_.baselineName << " / " << opt_.name << " | " << opt_.name << " peak RSS MiB | "
           << opt_.baselineName << " peak RSS MiB | program / replay, or bound |\n"
           << "|---|---|---|---|---|---|---|\n";
    } else {
      text << opt_.runs << " runs, medians. The last column gives, for the cases above, the program against the "
           << "replay of its statements, and for large flavors the bound of the peak memory (the set's data, its "
           << "largest flavor and 64 MiB).\n\n"
           << "| case | program s | peak RSS MiB | program / replay, or bound |\n|---|---|---|---|\n";
    }
    text << programTable_.str() << manySets_.str();
    return text.str();
  }

 private:
  const Options& opt_;
  const bool compare_;
  const bool compareProgram_;
  std::ostringstream report_;
  std::ostringstream programTable_;
  std::ostringstream manySets_;
  std::map<int, double> freshSeconds_, oldSeconds_;
};

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> code = RunChildMode(argc, argv)) return *code;
  const Options opt = ParseOptions(argc, argv);
  const Measuring measuring(opt, argv[0]);
  Report report(opt);
  // Sets of one clipping each and the same clippings in 20 sets; then one clipping in a
  // set whose bins are declared far beyond it.
  const auto manySets = [&] {
    constexpr int kClippings = 8000;
    std::map<int, Runs> bySets;
    for (int sets : {1000, 2000, 4000, kClippings}) bySets[sets] = measuring.Imports(sets, sets);
    report.ManySets(bySets, measuring.Imports(20, kClippings), kClippings);
    report.DeclaredBins(
        {{"bin count 40,000,000", measuring.Edited("UPDATE clippingSetTable SET binCount=40000000")},
         {"the clipping at bin 40,000,000", measuring.Edited("UPDATE clippingTable SET \"position\"=40000000")}});
  };
  if (opt.manySetsOnly) {
    manySets();
    if (!opt.output.empty()) std::ofstream(opt.output) << report.ManySetsText();
    return 0;
  }

  for (const auto& [label, clippings, preload] :
       {std::tuple{"empty store", 1000, 0}, std::tuple{"empty store", 10000, 0}, std::tuple{"empty store", 30000, 0},
        std::tuple{"store holding 10,000", 10000, 10000}}) {
    report.CaseRow(label, clippings, preload, measuring.Case(20, clippings, preload, true));
  }
  report.Growth();
  const Runs oneSet = measuring.Case(1, 10000, 0, false);
  const Runs hundredSets = measuring.Case(100, 10000, 0, false);
  report.Memory(oneSet, hundredSets);

  // Large flavors: the whole program's peak against the set's data, its largest flavor and 64 MiB.
  for (const LargeShape& shape : {LargeShape{2, 4, 1, "one set holding 1 flavor of 200 MiB"},
                                  LargeShape{2, 4, 4, "one set holding 4 flavors of 200 MiB"},
                                  LargeShape{4, 1, 4, "one set of 4 clippings holding 1 flavor of 200 MiB each"}}) {
    const Runs runs = measuring.LargeFlavors(shape);
    const size_t bound = (shape.count * kLarge + kLarge + 64 * kMiB) / kMiB;
    report.ProgramRow(shape.label, runs, "peak bound " + std::to_string(bound) + " MiB");
  }
  manySets();

  const std::string text = report.Text();
  std::cout << text.substr(text.find("\nGrowth")) << std::flush;
  if (!opt.output.empty()) std::ofstream(opt.output) << text;
  return 0;
}
