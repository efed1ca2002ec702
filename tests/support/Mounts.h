// Work in a scratch home's sandbox namespaces, and the file systems mounted there, where the
// programs the test starts see them.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Programs.h"

namespace testsupport {

// Runs a shell command in the home's sandbox, whose mount namespace the programs share.
inline Result InSandbox(const ScratchHome& home, const std::vector<std::string>& args) {
  return Process(home, "/bin/sh", args, Launch()).Finish(60);
}

// Runs work in the home's sandbox without exec: a forked child joins the sandbox's user
// namespace (when not root: the capabilities a user other than root holds there, which an exec
// would drop), then its mount and PID namespaces, and work runs in a child of it, the first
// that the PID namespace takes in. work returns 0 or an errno value. Empty when it returned 0,
// else why not.
inline std::string RunInSandboxNamespaces(const ScratchHome& home, const std::function<int()>& work) {
  if (home.Box().Init() <= 0 && InSandbox(home, {"-c", "true"}).exitCode != 0) return "no sandbox";
  const std::string ns = "/proc/" + std::to_string(home.Box().Init()) + "/ns/";
  const bool ownUserNamespace = ::geteuid() != 0;
  const int userNs = ownUserNamespace ? ::open((ns + "user").c_str(), O_RDONLY | O_CLOEXEC) : -1;
  const int mountNs = ::open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC);
  const int pidNs = ::open((ns + "pid").c_str(), O_RDONLY | O_CLOEXEC);
  const pid_t child = (mountNs >= 0 && pidNs >= 0 && (!ownUserNamespace || userNs >= 0)) ? ::fork() : -1;
  if (child == 0) {
    if ((ownUserNamespace && ::setns(userNs, CLONE_NEWUSER) != 0) || ::setns(mountNs, CLONE_NEWNS) != 0 ||
        ::setns(pidNs, CLONE_NEWPID) != 0) {
      ::_exit(errno);
    }
    const pid_t worker = ::fork();
    if (worker == 0) ::_exit(work());
    int status = 0;
    if (worker < 0) ::_exit(errno);
    ::_exit(::waitpid(worker, &status, 0) == worker && WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD);
  }
  const int error = errno;
  for (int fd : {userNs, mountNs, pidNs}) {
    if (fd >= 0) ::close(fd);
  }
  if (child < 0) return std::string("cannot join the sandbox: ") + std::strerror(error);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the joining process failed";
  return WEXITSTATUS(status) == 0 ? "" : std::strerror(WEXITSTATUS(status));
}

// Mounts a file system of type on folder in the home's sandbox, where the programs the test
// starts see it; empty when done, else why not.
inline std::string MountInSandbox(const ScratchHome& home, const std::filesystem::path& folder, const char* type,
                                  const std::string& options) {
  return RunInSandboxNamespaces(home,
                                [&] { return ::mount(type, folder.c_str(), type, 0, options.c_str()) == 0 ? 0 : errno; });
}

// A tmpfs of the size given ("8m"), as above.
inline std::string MountTmpfs(const ScratchHome& home, const std::filesystem::path& folder, const std::string& size) {
  return MountInSandbox(home, folder, "tmpfs", "size=" + size);
}

}  // namespace testsupport
