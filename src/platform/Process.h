// Running processes over /proc, application bundles, a blocking delay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/CFDictionary.h"
#include "platform/FolderItem.h"

// What an application bundle's Info.plist declares; empty texts for missing keys.
struct BundleInfo {
  std::string Signature;    // CFBundleSignature, the creator code
  std::string PackageType;  // CFBundlePackageType
  std::string Executable;   // CFBundleExecutable
};
// Reads NAME.app/Contents/Info.plist (XML or binary); false when it is missing or unreadable.
bool ReadBundleInfo(const std::filesystem::path& bundle, BundleInfo& info);
// The bundle (NAME.app) whose Contents/MacOS folder holds the executable; empty when none does.
std::filesystem::path BundleOfExecutable(const std::filesystem::path& executable);

// A walker over the running processes, in process-ID order, taken as a
// snapshot at GetFirstProcess. A process outside a bundle, or one whose
// executable cannot be read, has empty codes.
class ProcessMBS {
 public:
  bool GetFirstProcess();
  // False after the last process.
  bool GetNextProcess();

  pid_t ProcessID() const { return current_.pid; }
  const std::string& Name() const { return current_.name; }
  const std::string& MacCreator() const { return current_.info.Signature; }
  const std::string& MacType() const { return current_.info.PackageType; }
  // The .app folder of the current process; empty outside a bundle.
  const std::filesystem::path& BundlePath() const { return current_.bundle; }

  // Holds "BundlePath" (the .app folder's path) for a process in a bundle;
  // none before GetFirstProcess.
  CFDictionaryMBSPtr ProcessInformationCFDictionary() const;

  // Sends SIGTERM to the current process: 0 when sent, else the errno value.
  int32_t QuitProcess() const;

 private:
  struct Entry {
    pid_t pid = 0;
    std::string name;
    std::filesystem::path bundle;
    BundleInfo info;
  };
  void Load(pid_t pid);

  std::vector<pid_t> pids_;
  size_t index_ = 0;
  Entry current_;
};

// Blocks the thread for the given number of seconds.
void DelayMBS(double seconds);

// Starts the bundle's Contents/MacOS/<CFBundleExecutable> detached from this
// program: its own session, standard streams on /dev/null. The flag asks for
// the application to come to the front, which a terminal cannot do.
// Returns false when the bundle names no executable or it cannot be started.
bool LaunchBundle(const FolderItem& bundle, bool activate);
