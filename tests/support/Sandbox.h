// The one launcher of the tests that run programs: every program starts inside a PID
// namespace of its own sandbox, with its own /proc, so the process list it sees holds
// only what the test started there, and nothing it does reaches other processes.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// How a test starts a program, besides which program and its arguments: the one set of
// launch options, from the runners over scratch homes (support/Programs.h) down to Spawn.
struct Launch {
  std::vector<std::string> answers;  // lines on standard input
  bool keepInputOpen = false;        // more answers follow by Answer; EndInput or Finish ends the input
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes; SIGXFSZ is ignored so writes fail instead
  bool dropPrivileges = false;           // run as uid/gid below
  uid_t uid = 0;
  gid_t gid = 0;
  std::string outputPrefix = "";    // of the files that keep standard output and error
  std::vector<int> ignoredSignals;  // started with these ignored, as nohup or a background job does
  int timeoutSeconds = 60;          // Finish kills the program when it runs longer
};

// How to start one program inside a sandbox.
struct SpawnSpec {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // NAME=value
  std::string input;              // all of standard input; it ends after that
  std::filesystem::path out;      // standard output and error go to these files
  std::filesystem::path err;
  Launch launch;  // Spawn applies its limit, user and ignored signals; the rest is the runner's
};

// A PID namespace with its own /proc whose first process lives as long as the sandbox.
// As root it is made with `unshare --pid --fork --mount-proc`; otherwise inside a user
// namespace that maps the current user to itself (user namespaces must be allowed).
// Destroying the sandbox ends every process inside it.
class Sandbox {
 public:
  Sandbox() = default;
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Starts the program inside, as the test's own child: a small process that stays outside
  // and ends with the program's exit status, or with the signal that ended it. SIGTERM,
  // SIGINT and SIGHUP are passed on; StopChild kills the program; were the child itself
  // killed, the program would follow it. -1 when nothing started (the reason is a test
  // failure). With input, standard input stays open after spec.input: its write end is
  // stored there (close-on-exec) for the caller to write more and close. The program
  // inherits no other descriptor of the test.
  pid_t Spawn(const SpawnSpec& spec, int* input = nullptr);

  // The first process of the namespace as seen from the test; -1 before the first Spawn.
  pid_t Init() const { return init_; }

 private:
  bool Start();

  pid_t unshare_ = -1;  // our child; its death takes the namespace with it
  pid_t init_ = -1;
  bool failed_ = false;
};

// Waits for a child that Spawn returned; its exit code, 128 + signal when a signal ended it,
// or -1 while it runs (with block false).
int WaitChild(pid_t child, bool block);

// Kills the program behind a child that Spawn returned and reaps the child once the program
// is gone; the child's exit code (137 when the program was killed).
int StopChild(pid_t child);

}  // namespace testsupport
