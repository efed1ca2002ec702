/*
 * Builds the sandbox and starts programs in it. Start runs unshare once per Sandbox; its forked
 * child is the namespace's first process, whose PID is read back into init_. Spawn forks a wrapper
 * that joins that process's namespaces and forks the real program, which lands inside the PID
 * namespace while the wrapper stays outside, forwards signals to it and exits with its status.
 * WaitChild and StopChild reap those wrappers. Spawn calls Start itself, so a sandbox is made only
 * when a program is first started.
 */
#include "support/Sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files/FileDescriptor.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The pointers point into strings, so strings must outlive them and must not change size; the
// trailing null ends the list for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A bare "unshare" is left for execvp to look up on PATH.
std::string UnshareProgram() {
  for (const char* path : {"/usr/bin/unshare", "/bin/unshare"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "unshare";
}

// The wrapper's own child, passed signals from the test; kStop asks for SIGKILL.
constexpr int kStop = SIGUSR2;
constexpr int kPassed[] = {SIGTERM, SIGINT, SIGHUP, kStop};
// Set only inside a wrapper, once its program is forked; until then Forward sends nothing.
volatile pid_t gInner = -1;
void Forward(int signal) {
  if (gInner > 0) ::kill(gInner, signal == kStop ? SIGKILL : signal);
}

}  // namespace

Sandbox::~Sandbox() {
  if (unshare_ > 0) {
    // Our own child; with it goes the namespace's first process and so everything inside.
    ::kill(unshare_, SIGKILL);
    ::waitpid(unshare_, nullptr, 0);
  }
}

// failed_ is raised before trying and cleared only on success, so a failed start is not tried
// again and every later Spawn returns -1.
bool Sandbox::Start() {
  if (init_ > 0) return true;
  if (failed_) return false;
  failed_ = true;
  std::vector<std::string> args{UnshareProgram()};
  if (::geteuid() != 0) args.insert(args.end(), {"--user", "--map-current-user"});
  args.insert(args.end(), {"--pid", "--fork", "--mount-proc", "--kill-child", "--", KEPLA_NS_INIT_PATH});
  std::vector<char*> argv = Pointers(args);
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  const pid_t parent = ::getpid();
  unshare_ = ::fork();
  if (unshare_ == 0) {
    // Never outlive the test program, even when it crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before prctl took effect, the death signal would never come, so the child
    // quits instead.
    if (::getppid() != parent) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(ready[1], 1);
    ::execv(argv[0], argv.data());
    ::execvp("unshare", argv.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte = 0;
  struct pollfd wait = {ready[0], POLLIN, 0};
  // The first process writes 'R' to its standard output, the pipe, once it runs; anything else
  // within 10 seconds means no sandbox.
  const bool up = unshare_ > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte == 'R';
  ::close(ready[0]);
  if (!up) {
    ADD_FAILURE() << "could not make a PID namespace with " << args[0]
                  << " (as a user other than root, user namespaces must be allowed: see the README)";
    return false;
  }
  // unshare's only child is the first process, seen here under the test's own PID numbering.
  std::ifstream children("/proc/" + std::to_string(unshare_) + "/task/" + std::to_string(unshare_) + "/children");
  children >> init_;
  if (init_ <= 0) {
    ADD_FAILURE() << "the sandbox's first process is not to be found";
    return false;
  }
  failed_ = false;
  return true;
}

pid_t Sandbox::Spawn(const SpawnSpec& spec, int* input) {
  if (!Start()) return -1;
  // Everything the children need is prepared here: after fork only async-signal-safe calls.
  const std::string ns = "/proc/" + std::to_string(init_) + "/ns/";
  const bool ownUserNamespace = ::geteuid() != 0;
  const UniqueFd userNs(ownUserNamespace ? ::open((ns + "user").c_str(), O_RDONLY | O_CLOEXEC) : -1);
  const UniqueFd mountNs(::open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd pidNs(::open((ns + "pid").c_str(), O_RDONLY | O_CLOEXEC));
  if (!mountNs || !pidNs || (ownUserNamespace && !userNs)) {
    ADD_FAILURE() << "cannot open the namespaces of " << init_ << ": " << std::strerror(errno);
    return -1;
  }
  std::vector<std::string> argStore = spec.argv;
  std::vector<char*> argv = Pointers(argStore);
  std::vector<std::string> envStore = spec.env;
  std::vector<char*> envp = Pointers(envStore);
  const std::string cwd = fs::current_path().string();

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return -1;
  }
  const UniqueFd in(ends[0]);
  UniqueFd inWrite(ends[1]);
  // Small enough for the pipe's buffer; closing the write end ends the input.
  if (::write(inWrite.Get(), spec.input.data(), spec.input.size()) != static_cast<ssize_t>(spec.input.size())) {
    ADD_FAILURE() << "standard input does not fit the pipe";
  }
  // With no caller to hold it, the write end closes now and the program reads end of file after
  // spec.input.
  if (!input) inWrite.Reset();
  const UniqueFd out(::open(spec.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) {
    ADD_FAILURE() << "cannot open " << spec.out << ": " << std::strerror(errno);
    return -1;
  }
  const UniqueFd err(::open(spec.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!err) {
    ADD_FAILURE() << "cannot open " << spec.err << ": " << std::strerror(errno);
    return -1;
  }
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return -1;
  }
  // The program polls this pipe: once the wrapper is gone and the program has closed its own write
  // end, no write end remains and the read end reports hang-up.
  const UniqueFd lifelineRead(ends[0]);
  const UniqueFd lifelineWrite(ends[1]);
  // The wrapper keeps only these: a write end of another program's input held open here
  // must not keep that input from ending, nor this one's.
  std::vector<int> kept{userNs.Get(), mountNs.Get(), pidNs.Get(),        in.Get(),
                        out.Get(),    err.Get(),     lifelineRead.Get(), lifelineWrite.Get()};
  // Descriptors 0 to 2 are below where closing starts; sorting lets the loop close each gap
  // between kept descriptors.
  kept.erase(std::remove_if(kept.begin(), kept.end(), [](int fd) { return fd < 3; }), kept.end());
  std::sort(kept.begin(), kept.end());

  const pid_t test = ::getpid();
  const pid_t wrapper = ::fork();
  if (wrapper == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test) ::_exit(126);
    unsigned first = 3;
    for (int fd : kept) {
      if (static_cast<unsigned>(fd) > first) ::close_range(first, static_cast<unsigned>(fd) - 1, 0);
      first = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(first, ~0U, 0);
    // After setns on the PID namespace only the wrapper's later children join it, which is why the
    // program is forked next.
    if ((userNs && ::setns(userNs.Get(), CLONE_NEWUSER) != 0) || ::setns(mountNs.Get(), CLONE_NEWNS) != 0 ||
        ::setns(pidNs.Get(), CLONE_NEWPID) != 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(125);
    }
    // Handlers first, with the signals held until the program's number is known.
    sigset_t held, previous;
    sigemptyset(&held);
    for (int signal : kPassed) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    struct sigaction pass {};
    pass.sa_handler = Forward;
    sigemptyset(&pass.sa_mask);
    for (int signal : kPassed) ::sigaction(signal, &pass, nullptr);
    const pid_t inner = ::fork();
    if (inner == 0) {
      // Defaults come back before the mask is restored, so a held signal acts on the program and
      // not through Forward.
      for (int signal : kPassed) ::signal(signal, SIG_DFL);
      for (int signal : spec.launch.ignoredSignals) ::signal(signal, SIG_IGN);
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      // Dies with the wrapper: the test's SIGKILL on its child reaches the program.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(lifelineWrite.Get());
      struct pollfd gone = {lifelineRead.Get(), POLLIN, 0};
      if (::poll(&gone, 1, 0) == 1) ::_exit(126);  // the wrapper ended before the line was set
      ::dup2(in.Get(), 0);
      ::dup2(out.Get(), 1);
      ::dup2(err.Get(), 2);
      if (spec.launch.fileSizeLimit != RLIM_INFINITY) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {spec.launch.fileSizeLimit, spec.launch.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      }
      // Groups and gid go first; after setuid to a user other than root they could no longer be
      // changed.
      if (spec.launch.dropPrivileges && (::geteuid() != spec.launch.uid || ::getegid() != spec.launch.gid)) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(spec.launch.gid) != 0 || ::setuid(spec.launch.uid) != 0) ::_exit(126);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    // Exit codes 124 to 127 tell a failure of fork, setup or exec apart from the program's own
    // codes.
    if (inner < 0) ::_exit(124);
    gInner = inner;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    int status = 0;
    // Forward interrupts waitpid with EINTR, so the wait is retried.
    while (::waitpid(inner, &status, 0) < 0 && errno == EINTR) {
    }
    // The wrapper ends by the same signal, so WaitChild reports 128 plus that signal, as for the
    // program itself.
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  if (wrapper < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  } else if (input) {
    *input = inWrite.Release();
  }
  return wrapper;
}

// The wrapper gets 1000 polls 10 ms apart, about 10 seconds, to kill and reap its program before
// it is killed itself and waited for without limit.
int StopChild(pid_t child) {
  // The wrapper kills the program and ends only once it is gone, so nothing of it runs on.
  ::kill(child, kStop);
  for (int i = 0; i < 1000; ++i) {
    const int code = WaitChild(child, false);
    if (code >= 0) return code;
    ::usleep(10 * 1000);
  }
  ::kill(child, SIGKILL);
  return WaitChild(child, true);
}

// A return of -1 covers both a child still running (waitpid gives 0 with WNOHANG) and a failed
// wait.
int WaitChild(pid_t child, bool block) {
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(child, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
