// Processes from /proc; the codes come from the Info.plist of the bundle around the executable.
#include "platform/Process.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/PropertyList.h"

// The current environment, passed unchanged to the launched program.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An Info.plist is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxInfoPlistSize = 4 * 1024 * 1024;

std::string StringValue(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

bool ParsePid(const std::string& name, pid_t& pid) {
  // At most nine digits keeps stol within pid_t: 999999999 fits in 32 bits. Names such as self, or
  // 0, are rejected, so only numbered /proc entries count.
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return false;
  pid = static_cast<pid_t>(std::stol(name));
  return pid > 0;
}

// An unreadable file, for example that of a process that has ended, gives an empty line.
std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

bool ReadBundleInfo(const fs::path& bundle, BundleInfo& info) {
  const PropertyList::File file = PropertyList::ReadFile(bundle / "Contents" / "Info.plist", kMaxInfoPlistSize);
  plist_t root = static_cast<plist_t>(file.root.get());
  // A file that PropertyList did not read, or a root that is not a dictionary, gives false and
  // leaves info untouched.
  if (file.state != PropertyList::State::Read || !root || plist_get_node_type(root) != PLIST_DICT) return false;
  info.Signature = StringValue(root, "CFBundleSignature");
  info.PackageType = StringValue(root, "CFBundlePackageType");
  info.Executable = StringValue(root, "CFBundleExecutable");
  return true;
}

// Walks up three levels: "/opt/Foo.app/Contents/MacOS/foo" gives "/opt/Foo.app"; any other layout,
// or a folder named just ".app", gives an empty path.
fs::path BundleOfExecutable(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  if (macos.filename() != "MacOS") return fs::path();
  const fs::path contents = macos.parent_path();
  if (contents.filename() != "Contents") return fs::path();
  const fs::path bundle = contents.parent_path();
  if (bundle.extension() != ".app" || bundle.filename() == ".app") return fs::path();
  return bundle;
}

bool ProcessMBS::GetFirstProcess() {
  pids_.clear();
  index_ = 0;
  std::error_code ec;
  // ec stops the walk at the first error, keeping the pids gathered so far.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    pid_t pid = 0;
    if (ParsePid(it->path().filename().string(), pid)) pids_.push_back(pid);
  }
  // Directory order is not defined; sorting the numbers puts 99 before 100, unlike a sort of the
  // names.
  std::sort(pids_.begin(), pids_.end());
  if (pids_.empty()) {
    current_ = Entry();
    return false;
  }
  Load(pids_[0]);
  return true;
}

bool ProcessMBS::GetNextProcess() {
  // With an empty snapshot 0 + 1 >= 0 already holds, so a walk that found no process stays at
  // false.
  if (index_ + 1 >= pids_.size()) return false;
  ++index_;
  Load(pids_[index_]);
  return true;
}

void ProcessMBS::Load(pid_t pid) {
  // Resetting first means a process that ended after the snapshot keeps only its pid, with an
  // empty name and empty codes.
  current_ = Entry();
  current_.pid = pid;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  current_.name = ReadFirstLine(proc / "comm");
  // Other users' processes and kernel threads have no readable executable.
  std::error_code ec;
  const fs::path executable = fs::read_symlink(proc / "exe", ec);
  if (ec) return;
  const fs::path bundle = BundleOfExecutable(executable);
  if (bundle.empty()) return;
  BundleInfo info;
  if (!ReadBundleInfo(bundle, info)) return;
  current_.bundle = bundle;
  current_.info = info;
}

CFDictionaryMBSPtr ProcessMBS::ProcessInformationCFDictionary() const {
  // A pid of 0 marks that no process is loaded; a process outside a bundle still gets an empty
  // dictionary.
  if (current_.pid <= 0) return nullptr;
  auto info = std::make_shared<CFDictionaryMBS>();
  if (!current_.bundle.empty()) info->SetValue("BundlePath", NewCFStringMBS(current_.bundle.string()));
  return info;
}

int32_t ProcessMBS::QuitProcess() const {
  if (current_.pid <= 0) return ESRCH;
  // SIGTERM lets the process clean up; an errno such as EPERM, for another user's process, is
  // returned as is.
  return ::kill(current_.pid, SIGTERM) == 0 ? 0 : errno;
}

void DelayMBS(double seconds) {
  // Zero and negative values return at once.
  if (seconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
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
  // Descriptors 0 to 2 are reopened on /dev/null so the child neither reads this program's input
  // nor writes to its terminal; closefrom then closes every other inherited descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A new session detaches the child from this terminal, and the empty mask plus default handlers
  // undo any signals blocked or ignored here.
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
  // True means only that the process started; the child is not waited for, and whether the program
  // then runs is not checked.
  const int status = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return status == 0;
}
