// Processes from /proc; the codes come from the Info.plist of the bundle around the executable.
#include "platform/process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/runtime/QuitRequest.h"

#include "platform/plist/PropertyList.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// An Info.plist is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxInfoPlistSize = 4 * 1024 * 1024;

bool ParsePid(const std::string& name, pid_t& pid) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return false;
  pid = static_cast<pid_t>(std::stol(name));
  return pid > 0;
}

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool gPidfdAllowed = true;

// A handle on one process that stays valid when its number is reused; -1 with errno set when none.
int OpenPidfd(pid_t pid) {
  if (!gPidfdAllowed) {
    errno = ENOSYS;
    return -1;
  }
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int SignalPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0 ? 0 : errno;
#else
  (void)pidfd;
  (void)signal;
  return ENOSYS;
#endif
}

// The real user ID, the first field of the "Uid:" line.
bool ReadRealUid(const fs::path& proc, uid_t& uid) {
  std::ifstream in(proc / "status");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    unsigned long value = 0;
    if (!(fields >> value)) return false;
    uid = static_cast<uid_t>(value);
    return true;
  }
  return false;
}

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot: with the number it
// names one process. 0 when unreadable.
uint64_t ReadStartTime(const fs::path& proc) {
  const std::string line = ReadFirstLine(proc / "stat");
  // The name in parentheses may hold spaces and parentheses itself.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string skipped;
  for (int field = 3; field < 22; ++field) {
    if (!(fields >> skipped)) return 0;
  }
  uint64_t start = 0;
  fields >> start;
  return start;
}

// Our own number as /proc numbers processes; 0 when /proc shows another PID namespace
// than ours, whose numbers would name other processes to kill() and pidfd_open().
pid_t OwnNumberInProc() {
  pid_t self = 0;
  std::error_code ec;
  const fs::path link = fs::read_symlink("/proc/self", ec);
  if (ec || !ParsePid(link.string(), self) || self != ::getpid()) return 0;
  return self;
}

}  // namespace

bool ReadBundleInfo(const fs::path& bundle, BundleInfo& info) {
  const PropertyList::File file = PropertyList::ReadFile(bundle / "Contents" / "Info.plist", kMaxInfoPlistSize);
  const void* root = file.root.get();
  if (file.state != PropertyList::State::Read || !PropertyList::IsDictionary(root)) return false;
  info.Signature = PropertyList::DictionaryString(root, "CFBundleSignature");
  info.PackageType = PropertyList::DictionaryString(root, "CFBundlePackageType");
  info.Executable = PropertyList::DictionaryString(root, "CFBundleExecutable");
  return true;
}

fs::path BundleOfExecutable(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  if (macos.filename() != "MacOS") return fs::path();
  const fs::path contents = macos.parent_path();
  if (contents.filename() != "Contents") return fs::path();
  const fs::path bundle = contents.parent_path();
  if (bundle.extension() != ".app" || bundle.filename() == ".app") return fs::path();
  return bundle;
}

bool ProcessMBS::SetPidfdAllowed(bool allowed) { return std::exchange(gPidfdAllowed, allowed); }

bool ProcessMBS::GetFirstProcess() {
  pids_.clear();
  index_ = 0;
  current_ = Entry();
  const pid_t self = OwnNumberInProc();
  if (self == 0) return false;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    pid_t pid = 0;
    if (ParsePid(it->path().filename().string(), pid) && pid != self) pids_.push_back(pid);
  }
  std::sort(pids_.begin(), pids_.end());
  for (; index_ < pids_.size(); ++index_) {
    if (Load(pids_[index_])) return true;
  }
  return false;
}

bool ProcessMBS::GetNextProcess() {
  while (index_ + 1 < pids_.size()) {
    ++index_;
    if (Load(pids_[index_])) return true;
  }
  return false;
}

bool ProcessMBS::Load(pid_t pid) {
  auto entry = std::make_unique<Entry>();
  entry->pid = pid;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  // The handle first: what is read below then belongs to the process it holds, as
  // long as that process still runs afterwards.
  const int pidfd = OpenPidfd(pid);
  const int error = errno;
  entry->pidfd = std::make_shared<UniqueFd>(pidfd);
  if (pidfd < 0) {
    if (error == ESRCH) return false;
    entry->startTime = ReadStartTime(proc);
    if (entry->startTime == 0) return false;
  }
  // Only our own user's processes: another user's main application is not ours to quit or start.
  uid_t uid = 0;
  if (!ReadRealUid(proc, uid) || uid != ::getuid()) return false;
  entry->name = ReadFirstLine(proc / "comm");
  // Kernel threads have no executable.
  std::error_code ec;
  const fs::path executable = fs::read_symlink(proc / "exe", ec);
  if (!ec) {
    const fs::path bundle = BundleOfExecutable(executable);
    BundleInfo info;
    if (!bundle.empty() && ReadBundleInfo(bundle, info)) {
      entry->bundle = bundle;
      entry->info = info;
    }
  }
  if (!StillTheSame(*entry)) return false;
  current_ = std::move(*entry);
  return true;
}

bool ProcessMBS::StillTheSame(const Entry& entry) {
  if (entry.pidfd && *entry.pidfd) return SignalPidfd(entry.pidfd->Get(), 0) == 0;
  return ReadStartTime(fs::path("/proc") / std::to_string(entry.pid)) == entry.startTime;
}

CFDictionaryMBSPtr ProcessMBS::ProcessInformationCFDictionary() const {
  if (current_.pid <= 0) return nullptr;
  auto info = std::make_shared<CFDictionaryMBS>();
  if (!current_.bundle.empty()) info->SetValue("BundlePath", NewCFStringMBS(current_.bundle.string()));
  return info;
}

int32_t ProcessMBS::QuitProcess() const {
  if (current_.pid <= 0) return ESRCH;
  if (current_.pidfd && *current_.pidfd) return SignalPidfd(current_.pidfd->Get(), SIGTERM);
  // Without a handle the start time tells whether the number still names the process
  // that was found; only the moment between this check and kill() is left open.
  if (!StillTheSame(current_)) return ESRCH;
  return ::kill(current_.pid, SIGTERM) == 0 ? 0 : errno;
}

void DelayMBS(double seconds) {
  if (seconds <= 0) return;
  QuitOnPendingSignal();
  const auto whole = static_cast<time_t>(seconds);
  struct timespec left = {whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
  // A termination signal cuts the wait short and ends the run.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) QuitOnPendingSignal();
}

bool LaunchBundle(const FolderItem& bundle, bool /*activate*/) {
  BundleInfo info;
  if (!bundle.Directory() || !ReadBundleInfo(bundle.Path(), info)) return false;
  // Child() refuses names that would lead out of the MacOS folder.
  FolderItemPtr macos = FolderItem::FromPath(bundle.Path() / "Contents" / "MacOS");
  FolderItemPtr executable = macos->Child(info.Executable);
  if (!executable || !executable->Exists() || executable->Directory()) return false;

  const std::string program = executable->NativePath();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);

  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const int status = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}
