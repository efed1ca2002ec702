// Running processes over /proc, application bundles, a blocking delay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/files/FileDescriptor.h"
#include "platform/files/FolderItem.h"
#include "platform/plist/CFDictionary.h"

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

// A walker over the running processes of this user (same real user ID), in
// process-ID order, taken as a snapshot at GetFirstProcess; the program's own
// process is never listed. A process outside a bundle, or one whose executable
// cannot be read, has empty codes. When /proc numbers processes of another PID
// namespace than this program's, none is listed.
class ProcessMBS {
 public:
  // False when no process is listed.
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

  // Sends SIGTERM to the current process, never to a later one that reuses its
  // number: 0 when sent, else the errno value (ESRCH when it has ended).
  int32_t QuitProcess() const;

  // Tests: false makes the walker behave as on a kernel without process handles;
  // returns the previous setting.
  static bool SetPidfdAllowed(bool allowed);

 private:
  struct Entry {
    pid_t pid = 0;
    std::string name;
    std::filesystem::path bundle;
    BundleInfo info;
    std::shared_ptr<UniqueFd> pidfd;  // none held where the kernel has none
    uint64_t startTime = 0;           // identifies the process when there is no pidfd
  };
  // False when the process is not listed: another user's, ended, or unreadable.
  bool Load(pid_t pid);
  static bool StillTheSame(const Entry& entry);

  std::vector<pid_t> pids_;
  size_t index_ = 0;
  Entry current_;
};

// Blocks the thread for the given number of seconds; a termination signal ends the
// wait with the quit request (EndException).
void DelayMBS(double seconds);

// Starts the bundle's Contents/MacOS/<CFBundleExecutable> detached from this
// program: its own session, standard streams on /dev/null. The flag asks for
// the application to come to the front, which a terminal cannot do.
// Returns false when the bundle names no executable or it cannot be started.
bool LaunchBundle(const FolderItem& bundle, bool activate);
