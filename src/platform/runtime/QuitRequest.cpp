// Quit state of the one process and the termination signals that request a quit.
#include "platform/runtime/QuitRequest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/runtime/RuntimeException.h"

volatile std::sig_atomic_t gPendingQuitSignal = 0;

namespace {
bool gQuitRequested = false;
int gQuitExitCode = 0;
int gQuitSignal = 0;
int gDeferDepth = 0;
int gWake[2] = {-1, -1};  // written by the handler, polled by waits
BeforeWaitHook gBeforeWait = nullptr;
std::function<void()> gWorkBeforeEndAtOnce;
// Which thread took the pending signal: the main thread unwinding to the event loop, or
// a watch ending the run at once; never both, so what the run quit is started once.
enum SignalTaker : int { kNobody, kMainThread, kWatch };
std::atomic<int> gSignalTaker{kNobody};

void NoteSignal(int signal) {
  gPendingQuitSignal = signal;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already wakes every wait; nothing more to say.
  if (gWake[1] >= 0) {
    const ssize_t written = ::write(gWake[1], &byte, 1);
    static_cast<void>(written);
  }
  errno = saved;
}

// Empties the wake pipe; a wait does it before its last look at the pending signal.
void DrainQuitSignalWake() {
  char bytes[64];
  if (gWake[0] >= 0) {
    while (::read(gWake[0], bytes, sizeof bytes) > 0) {
    }
  }
}
}  // namespace

void HandleQuit(int exitCode) {
  if (!gQuitRequested && gPendingQuitSignal != 0) {
    int nobody = kNobody;
    if (!gSignalTaker.compare_exchange_strong(nobody, kMainThread) && nobody == kWatch) {
      // The watch is ending the run; nothing may run on beside it.
      for (;;) ::pause();
    }
    gQuitSignal = gPendingQuitSignal;
    exitCode = 128 + gQuitSignal;
  }
  gQuitRequested = true;
  gQuitExitCode = exitCode;
  throw EndException();
}
bool QuitRequested() { return gQuitRequested; }
int QuitExitCode() { return gQuitExitCode; }
int QuitSignal() { return gQuitSignal; }
void ResetQuit() {
  gQuitRequested = false;
  gQuitExitCode = 0;
  gQuitSignal = 0;
  gSignalTaker = kNobody;
  // A signal that arrived before the loop started still ends the run.
}

void InstallQuitSignals() {
  if (gWake[0] < 0 && ::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a dialog waiting for a line must give up and let the run end.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // Whoever started us ignoring it (nohup, a shell's background job) meant the run to outlive it.
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool PendingSignalEndsWork() { return SignalWouldEndWork() && gPendingQuitSignal != 0; }

// Once a quit is under way (the relaunch, the Close event) a further signal changes nothing.
bool SignalWouldEndWork() { return !gQuitRequested && gDeferDepth == 0; }

WorkBeforeEndAtOnce::WorkBeforeEndAtOnce(std::function<void()> work)
    : previous_(std::exchange(gWorkBeforeEndAtOnce, std::move(work))) {}
WorkBeforeEndAtOnce::~WorkBeforeEndAtOnce() { gWorkBeforeEndAtOnce = std::move(previous_); }

void EndAtOnceOnPendingSignal() {
  const int signal = __atomic_load_n(&gPendingQuitSignal, __ATOMIC_ACQUIRE);
  int nobody = kNobody;
  if (signal == 0 || !gSignalTaker.compare_exchange_strong(nobody, kWatch)) return;
  try {
    if (gWorkBeforeEndAtOnce) gWorkBeforeEndAtOnce();
  } catch (...) {
    // The run ends all the same; the work said what it could.
  }
  std::fflush(nullptr);
  ::_exit(128 + signal);
}

void QuitOnPendingSignal() {
  if (PendingSignalEndsWork()) HandleQuit();
}

BeforeWaitHook SetBeforeWaitHook(BeforeWaitHook hook) { return std::exchange(gBeforeWait, hook); }

void WaitToRead(int fd) {
  for (;;) {
    // The quit under way and deferral change on this thread only, not during the wait.
    const bool watch = SignalWouldEndWork() && gWake[0] >= 0;
    // Emptied before the last look at the flag: a signal after the look is still in the pipe.
    if (watch) DrainQuitSignalWake();
    QuitOnPendingSignal();
    if (gBeforeWait) gBeforeWait();
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {watch ? gWake[0] : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno != EINTR) return;  // the read reports what is wrong
    if (ready > 0 && fds[0].revents != 0) {
      QuitOnPendingSignal();
      return;
    }
  }
}

SignalsDeferred::SignalsDeferred() { ++gDeferDepth; }
SignalsDeferred::~SignalsDeferred() { --gDeferDepth; }
