// Quit state of the one process and the termination signals that request a quit.
#include "platform/runtime/QuitRequest.h"

#include <signal.h>

#include "platform/runtime/RuntimeException.h"

volatile std::sig_atomic_t gPendingQuitSignal = 0;

namespace {
bool gQuitRequested = false;
int gQuitExitCode = 0;
int gQuitSignal = 0;
int gDeferDepth = 0;

void NoteSignal(int signal) { gPendingQuitSignal = signal; }
}  // namespace

void HandleQuit(int exitCode) {
  if (!gQuitRequested && gPendingQuitSignal != 0) {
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
  // A signal that arrived before the loop started still ends the run.
}

void InstallQuitSignals() {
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

bool PendingSignalEndsWork() {
  // Once a quit is under way (the relaunch, the Close event) a further signal changes nothing.
  return !gQuitRequested && gDeferDepth == 0 && gPendingQuitSignal != 0;
}

void QuitOnPendingSignal() {
  if (PendingSignalEndsWork()) HandleQuit();
}

SignalsDeferred::SignalsDeferred() { ++gDeferDepth; }
SignalsDeferred::~SignalsDeferred() { --gDeferDepth; }
