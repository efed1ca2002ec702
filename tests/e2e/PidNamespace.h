// Runs a scenario as process 1 of a new PID namespace with its own /proc, so the
// programs it starts see no process of the machine and nothing outside can be signalled.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pidns {

// Exit codes of the namespace itself, outside any program's range.
constexpr int kNoNamespace = 240;  // unshare refused: not privileged
constexpr int kNoProc = 241;

// Forks, enters a new PID and mount namespace and runs the scenario as its process 1;
// returns the scenario's result (0..239), or one of the codes above. Everything the
// scenario started dies with it. Call from a single-threaded test.
inline int Run(const std::function<int()>& scenario) {
  const pid_t holder = ::fork();
  if (holder < 0) return -1;
  if (holder == 0) {
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(kNoNamespace);
    const pid_t init = ::fork();
    if (init == 0) {
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        ::_exit(kNoProc);
      }
      ::_exit(scenario());
    }
    int status = 0;
    if (init < 0 || ::waitpid(init, &status, 0) != init) ::_exit(kNoProc);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kNoProc);
  }
  int status = 0;
  ::waitpid(holder, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program started inside the scenario. Standard input is a pipe the scenario writes
// answers to when it chooses; output goes to files.
struct Started {
  pid_t pid = -1;
  int input = -1;  // write end of standard input, -1 when closed

  void Answer(const std::vector<std::string>& answers) {
    std::string text;
    for (const auto& a : answers) text += a + "\n";
    if (input >= 0) {
      const ssize_t written = ::write(input, text.data(), text.size());
      (void)written;  // a program that ended early simply gets no answers
    }
    CloseInput();
  }
  void CloseInput() {
    if (input >= 0) ::close(input);
    input = -1;
  }
  // The exit code, 128 + signal for a killed program, -1 when it did not end in time.
  int Wait(int seconds = 120) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ::usleep(10 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
};

struct StartOptions {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string out = "/dev/null";
  std::string err = "/dev/null";
  bool dropToNobody = false;  // uid and gid 65534
};

inline Started Start(const std::string& program, const StartOptions& options) {
  Started started;
  int fds[2];
  if (::pipe(fds) != 0) return started;
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = options.env;
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  started.pid = ::fork();
  if (started.pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    const int out = ::open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.dropToNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  started.input = fds[1];
  return started;
}

// Makes the next process started in this namespace get the number pid.
inline bool NextPidWillBe(pid_t pid) {
  std::ofstream out("/proc/sys/kernel/ns_last_pid");
  out << (pid - 1);
  out.close();
  return static_cast<bool>(out);
}

}  // namespace pidns
