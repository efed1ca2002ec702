// Helpers for the fault tests: a launcher that can limit file sizes, drop to another
// user or kill the migrator part way, and a full dump of the version-5 store.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/MigratorRunner.h"
#include "support/Output.h"
#include "support/StoreDump.h"

namespace faults {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::Result;
using e2e::ScratchHome;

inline const std::string kSuccess =
    "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:";
inline const std::string kFailure = "[Note] The import failed for unknown reasons.";
inline const std::string kCantOpenStore = "Kepla couldn't open the clips database.";
// Proceed (or Import again), OK on the success dialog, Quit on the offer to trash the old folder.
inline const std::vector<std::string> kImportAnswers = {"1", "", "2"};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using testsupport::Launch;

// How these tests start the migrator: answering for an import unless told otherwise, with
// two minutes to run.
inline Launch MigratorLaunch(std::vector<std::string> answers = kImportAnswers) {
  Launch launch;
  launch.answers = std::move(answers);
  launch.outputPrefix = "fault-";
  launch.timeoutSeconds = 120;
  return launch;
}

// One migrator process (or a copy of it, at program) in the home's sandbox. Unlike the
// end-to-end runner it can be given limits, another user, and be killed while it runs.
class Child : public testsupport::Process {
 public:
  Child(const ScratchHome& home, const Launch& launch, const std::vector<std::string>& args = {},
        const std::string& program = KEPLA_MIGRATOR_PATH)
      : testsupport::Process(home, program, args, launch) {}
};

inline Result RunToEnd(const ScratchHome& home, const Launch& launch, const std::vector<std::string>& args = {},
                       const std::string& program = KEPLA_MIGRATOR_PATH) {
  return Child(home, launch, args, program).Finish();
}

// Ended by itself with exit code 0 and no sanitizer report.
inline ::testing::AssertionResult EndedCleanly(const Result& run) {
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called"}) {
    if (Has(run.err, report)) return ::testing::AssertionFailure() << "stderr reports " << report << ":\n" << run.err;
  }
  if (run.exitCode != 0) {
    return ::testing::AssertionFailure() << "exit code " << run.exitCode << "\nstdout tail: "
                                         << run.out.substr(run.out.size() > 800 ? run.out.size() - 800 : 0)
                                         << "\nstderr: " << run.err;
  }
  return ::testing::AssertionSuccess();
}

// Writes a version-4 database with the sample builder.
inline void MakeSample(const std::vector<std::string>& args) {
  std::string command = std::string("'") + MAKE_V4_SAMPLE_PATH + "'";
  for (const auto& a : args) command += " '" + a + "'";
  ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
}

// ---- the store ----

inline fs::path StoreBundle(const ScratchHome& home) { return home.Store().parent_path(); }

// FNV-1a, enough to tell two side files apart in a dump.
inline std::string Fingerprint(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  char text[40];
  std::snprintf(text, sizeof(text), "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

// Every row of every table, ordered by row id, each value tagged with its kind, plus the
// schema ("#schema") and the side files that flavor rows name.
struct Snapshot {
  bool exists = false;
  std::string error;
  std::map<std::string, std::vector<std::string>> tables;

  bool operator==(const Snapshot& other) const {
    return exists == other.exists && error == other.error && tables == other.tables;
  }
};

// With maskNow, the modification dates are blanked: an import stamps them with the time it runs.
inline Snapshot DumpStore(const ScratchHome& home, bool maskNow = false) {
  const storedump::Dump dump = storedump::Read(home.Store(), storedump::Open::kReadWrite);
  Snapshot snapshot;
  snapshot.exists = dump.exists;
  snapshot.error = dump.error;
  for (const auto& [name, table] : dump.tables) {
    std::vector<std::string>& rows = snapshot.tables[name];
    for (const std::vector<std::string>& values : table.rows) {
      std::string row;
      std::string sideFile;
      for (size_t c = 0; c < values.size(); ++c) {
        std::string value = values[c];
        if (maskNow && table.columns[c] == "modificationDateTime") value = "<now>";
        if (name == "clippingFlavorTable" && table.columns[c] == "the_data_filename" && value.size() > 1) {
          sideFile = value.substr(1);
        }
        row += (c ? "|" : "") + value;
      }
      if (!sideFile.empty()) {
        const fs::path side = StoreBundle(home) / sideFile;
        row += "|file " + (fs::exists(side) ? Fingerprint(ReadFile(side)) : std::string("missing"));
      }
      rows.push_back(row);
    }
  }
  return snapshot;
}

// Files in the store's folder that are neither the database nor a side file a flavor row
// names: what a failed import would leave behind if it kept its side files.
inline std::vector<std::string> UnnamedFiles(const ScratchHome& home) {
  std::set<std::string> named;
  const Snapshot snapshot = DumpStore(home);
  auto flavors = snapshot.tables.find("clippingFlavorTable");
  if (flavors != snapshot.tables.end()) {
    for (const std::string& row : flavors->second) {
      // The side-file name is the eighth column, written as "T<name>".
      size_t start = 0;
      for (int column = 0; column < 7 && start != std::string::npos; ++column) start = row.find('|', start) + 1;
      const size_t end = row.find('|', start);
      if (start != 0 && end != std::string::npos && row[start] == 'T') named.insert(row.substr(start + 1, end - start - 1));
    }
  }
  std::vector<std::string> unnamed;
  std::error_code ec;
  for (fs::directory_iterator it(StoreBundle(home), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("master.db", 0) == 0 || named.count(name)) continue;
    unnamed.push_back(name);
  }
  return unnamed;
}

inline size_t Rows(const Snapshot& snapshot, const std::string& table) {
  auto it = snapshot.tables.find(table);
  return it == snapshot.tables.end() ? 0 : it->second.size();
}

// Equality with a short account of the first difference (dumps run to tens of thousands of rows).
inline ::testing::AssertionResult SameStore(const Snapshot& expected, const Snapshot& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (expected.exists != actual.exists) return failure << "store exists: " << expected.exists << " vs " << actual.exists;
  if (expected.error != actual.error) return failure << "dump errors: '" << expected.error << "' vs '" << actual.error << "'";
  std::set<std::string> names;
  for (const auto& [name, rows] : expected.tables) names.insert(name);
  for (const auto& [name, rows] : actual.tables) names.insert(name);
  for (const std::string& name : names) {
    const auto e = expected.tables.count(name) ? expected.tables.at(name) : std::vector<std::string>();
    const auto a = actual.tables.count(name) ? actual.tables.at(name) : std::vector<std::string>();
    if (e == a) continue;
    failure << name << ": " << e.size() << " rows expected, " << a.size() << " found";
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
      const std::string ei = i < e.size() ? e[i] : "<none>";
      const std::string ai = i < a.size() ? a[i] : "<none>";
      if (ei != ai) {
        failure << "; first difference at row " << i << ":\n  expected " << ei.substr(0, 300) << "\n  found    "
                << ai.substr(0, 300) << "\n";
        break;
      }
    }
  }
  return failure;
}

// The rows of `before` are all still there, unchanged and first in every table, and the
// tables grew by exactly `growth` rows each.
inline ::testing::AssertionResult KeptAndGrew(const Snapshot& before, const Snapshot& after,
                                              const std::map<std::string, size_t>& growth) {
  if (!after.error.empty()) return ::testing::AssertionFailure() << "dump errors: " << after.error;
  for (const auto& [name, rows] : before.tables) {
    if (name == "#schema" || name == "clippingsSettingsTable") continue;
    const auto it = after.tables.find(name);
    if (it == after.tables.end()) return ::testing::AssertionFailure() << name << " is gone";
    const auto& now = it->second;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i >= now.size() || now[i] != rows[i]) {
        return ::testing::AssertionFailure() << name << ": stored row " << i << " changed or lost";
      }
    }
    const size_t expected = growth.count(name) ? growth.at(name) : 0;
    if (now.size() - rows.size() != expected) {
      return ::testing::AssertionFailure() << name << ": grew by " << now.size() - rows.size() << " rows, not "
                                           << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

inline std::map<std::string, size_t> Growth(const Snapshot& before, const Snapshot& after) {
  std::map<std::string, size_t> growth;
  for (const auto& [name, rows] : after.tables) growth[name] = rows.size() - Rows(before, name);
  return growth;
}

// ---- crash logs and files ----

inline std::set<fs::path> CrashLogs(const ScratchHome& home) {
  std::set<fs::path> logs;
  std::error_code ec;
  if (!fs::is_directory(home.Crashes(), ec)) return logs;
  for (const auto& entry : fs::directory_iterator(home.Crashes(), ec)) logs.insert(entry.path());
  return logs;
}

// The explanation line (the second) of the one crash log written since `before`; empty when none.
inline std::string NewCrashCause(const ScratchHome& home, const std::set<fs::path>& before) {
  for (const fs::path& log : CrashLogs(home)) {
    if (before.count(log)) continue;
    std::istringstream text(ReadFile(log));
    std::string line;
    std::getline(text, line);
    if (line != "Internal Error (exception)") return "<first line: " + line + ">";
    std::getline(text, line);
    return line;
  }
  return "";
}

inline ::testing::AssertionResult SameBytes(const std::string& expected, const fs::path& file) {
  if (!fs::exists(file)) return ::testing::AssertionFailure() << file << " is gone";
  const std::string now = ReadFile(file);
  if (now == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file << " changed: " << expected.size() << " bytes before, " << now.size()
                                       << " after";
}

inline void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// A store that already holds a few imported sets, so "unchanged" means something.
inline void FillStore(const ScratchHome& home, const std::vector<std::string>& sampleArgs) {
  const fs::path folder = home.Root() / "earlier";
  std::vector<std::string> args{"--folder", folder.string(), "--force"};
  args.insert(args.end(), sampleArgs.begin(), sampleArgs.end());
  MakeSample(args);
  const Result run = RunToEnd(home, MigratorLaunch(), {(folder / "Kepla Clippings.clipdb").string()});
  ASSERT_TRUE(EndedCleanly(run));
  ASSERT_TRUE(Has(run.out, kSuccess)) << run.out;
}

}  // namespace faults
