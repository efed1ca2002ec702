// Quit state of the one process.
#include "platform/Application.h"

#include "platform/RuntimeException.h"

namespace {
bool gQuitRequested = false;
int gQuitExitCode = 0;
}  // namespace

namespace Application {
void Quit(int exitCode) {
  gQuitRequested = true;
  gQuitExitCode = exitCode;
  throw EndException();
}
bool QuitRequested() { return gQuitRequested; }
int QuitExitCode() { return gQuitExitCode; }
void ResetQuit() {
  gQuitRequested = false;
  gQuitExitCode = 0;
}
}  // namespace Application
