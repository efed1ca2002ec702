// The quit request, the signals that turn into one, and the cooperative yield of the event loop.
#pragma once

#include <csignal>
#include <functional>

// The program's one quit request: records the exit code and raises
// EndException, which unwinds at once to the event loop; the caller's step ends here.
// The program's callers pass nothing and so ask for exit code 0. A termination signal
// that arrived and was not yet turned into a request gives its own code instead
// (128 + the signal's number).
// EndException is of the runtime kind, so the import's guard takes a quit requested
// while it runs (the store's fatal exits, after their own messages) as a failure of the
// import: "The import failed for unknown reasons." follows. Only a quit that a
// termination signal requested passes on through the guard.
[[noreturn]] void HandleQuit(int exitCode = 0);
bool QuitRequested();
int QuitExitCode();
// The signal whose arrival requested the quit; 0 when the quit came from the program.
int QuitSignal();
// Forgets an earlier request (tests, and the loop before it starts); a signal not yet taken stays.
void ResetQuit();

// SIGINT, SIGTERM and SIGHUP from now on only note their arrival; the safe points
// below turn it into a quit request with exit code 128 + the signal's number.
// Blocking reads and waits are interrupted by them (no SA_RESTART). One that the
// process was started with ignored stays ignored.
void InstallQuitSignals();
// A safe point: requests the quit when a signal arrived and no quit is requested yet,
// unless a SignalsDeferred guard is alive.
void QuitOnPendingSignal();
// True when QuitOnPendingSignal would now request the quit; long work that has no
// safe point of its own (an SQLite statement) asks this to stop early.
bool PendingSignalEndsWork();
// True when a termination signal arriving now would end the work (no quit under way, none
// deferred).
bool SignalWouldEndWork();

// Work that must still be done when a run is ended at once (below), kept while the guard
// lives: what the unwinding to the event loop would otherwise have done on the way.
class WorkBeforeEndAtOnce {
 public:
  explicit WorkBeforeEndAtOnce(std::function<void()> work);
  ~WorkBeforeEndAtOnce();
  WorkBeforeEndAtOnce(const WorkBeforeEndAtOnce&) = delete;
  WorkBeforeEndAtOnce& operator=(const WorkBeforeEndAtOnce&) = delete;

 private:
  std::function<void()> previous_;
};

// For a watch on another thread while the main thread cannot reach a safe point (the
// window system laying out a window): when a termination signal is pending and the main
// thread has not taken it, does the kept work and ends the process with 128 + the
// signal's number. Returns, doing nothing, when no signal is pending or the main thread
// took it first; the main thread, once the signal is taken here, never unwinds with it.
void EndAtOnceOnPendingSignal();

// Blocks until fd has something to read (data, its end or an error; the read tells),
// and is a safe point: a termination signal that arrives before or during the wait
// requests the quit (EndException). The signal handler also writes a pipe that is
// polled beside fd, so a signal just before the wait cannot be lost.
void WaitToRead(int fd);
// Test seam: runs between a wait's last look at the pending signal and its blocking poll.
using BeforeWaitHook = void (*)();
BeforeWaitHook SetBeforeWaitHook(BeforeWaitHook hook);

// While alive, a signal that arrives stays pending: work that must finish once it
// has begun (what follows a commit, up to recording it) is not cut in two.
class SignalsDeferred {
 public:
  SignalsDeferred();
  ~SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;
};

// The termination signal that arrived and is not yet taken; 0 for none. Written by
// the signal handler, read here so that the yield stays one load on the hot loops.
extern volatile std::sig_atomic_t gPendingQuitSignal;

// Gives other work a turn; the only other work here is a termination signal.
inline void YieldToNextThread() {
  if (gPendingQuitSignal != 0) QuitOnPendingSignal();
}
