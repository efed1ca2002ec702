// Installs the stand-in main application as NAME.app with an Info.plist, and reads what it recorded.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fakebundle {

struct Options {
  std::string bundleName = "Kepla.app";
  std::string signature = "Kpla";
  std::string packageType = "APPL";
  std::string executable = "Kepla";
};

// Copies the fake program (a copy, not a link: /proc/PID/exe resolves links)
// into <folder>/<bundleName>/Contents/MacOS/<executable>; returns the bundle.
inline std::filesystem::path Install(const std::filesystem::path& folder, const std::string& program,
                                     const Options& options = Options()) {
  namespace fs = std::filesystem;
  const fs::path bundle = folder / options.bundleName;
  fs::create_directories(bundle / "Contents" / "MacOS");
  fs::copy_file(program, bundle / "Contents" / "MacOS" / options.executable, fs::copy_options::overwrite_existing);
  std::ofstream plist(bundle / "Contents" / "Info.plist");
  plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleExecutable</key><string>" << options.executable << "</string>\n"
           "  <key>CFBundlePackageType</key><string>" << options.packageType << "</string>\n"
           "  <key>CFBundleSignature</key><string>" << options.signature << "</string>\n"
           "</dict>\n</plist>\n";
  return bundle;
}

// The lines "start PID" / "term PID" the fake wrote so far.
inline std::vector<std::string> Records(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits up to five seconds for the record file to hold at least count lines.
inline std::vector<std::string> WaitForRecords(const std::filesystem::path& file, size_t count) {
  for (int i = 0; i < 100; ++i) {
    auto lines = Records(file);
    if (lines.size() >= count) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Records(file);
}

inline pid_t PidOf(const std::string& record) {
  std::istringstream in(record);
  std::string word;
  long pid = 0;
  in >> word >> pid;
  return static_cast<pid_t>(pid);
}

// The session the fake with this number (as it saw itself) recorded; -1 when none.
inline pid_t SessionOf(const std::filesystem::path& file, pid_t pid) {
  std::ifstream in(file.string() + ".sessions");
  for (long p = 0, s = 0; in >> p >> s;) {
    if (p == pid) return static_cast<pid_t>(s);
  }
  return -1;
}

// Stops every fake that recorded a start and still runs with this record file; used when a
// test ends. A number recorded inside a namespace means another process out here, so only a
// process whose environment names this very file is signalled.
inline void StopAll(const std::filesystem::path& file) {
  const std::string mark = "FAKE_KEPLA_RECORD=" + file.string();
  for (const auto& line : Records(file)) {
    if (line.rfind("start ", 0) != 0) continue;
    const pid_t pid = PidOf(line);
    if (pid <= 0) continue;
    std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    bool ours = false;
    for (std::string entry; std::getline(environment, entry, '\0');) ours = ours || entry == mark;
    if (ours) ::kill(pid, SIGKILL);
  }
}

}  // namespace fakebundle
