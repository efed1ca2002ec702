// First process of a test sandbox's PID namespace: tells the launcher it is up, then reaps
// whatever ends up as its child (detached programs whose parents are gone) until the
// namespace is torn down, which ends everything inside it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void OnChild(int) {}
}  // namespace

int main() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  struct sigaction action {};
  action.sa_handler = OnChild;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);

  // Standard output is the launcher's pipe: one byte says the namespace's /proc is mounted.
  if (write(1, "R", 1) != 1) return 1;
  close(1);

  sigset_t waiting;
  sigemptyset(&waiting);
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    sigsuspend(&waiting);
  }
}
