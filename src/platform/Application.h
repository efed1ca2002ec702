// The quit request and the cooperative yield of the event loop.
#pragma once

namespace Application {
// Records the exit code and raises EndException, which unwinds to the event loop.
[[noreturn]] void Quit(int exitCode = 0);
bool QuitRequested();
int QuitExitCode();
// Forgets an earlier request (tests, and the loop before it starts).
void ResetQuit();
// Gives other work a turn; there is none on this platform.
inline void YieldToNextThread() {}
}  // namespace Application
