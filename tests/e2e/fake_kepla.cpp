// Stands in for the main application in tests: installed as Kepla.app/Contents/MacOS/Kepla,
// it appends "start PID" to the file named by $FAKE_KEPLA_RECORD, waits, and on SIGTERM
// appends "term PID" and exits 0; SIGTERM from outside its PID namespace is ignored. Its
// session goes to $FAKE_KEPLA_RECORD.sessions as "PID SID": the test may not see this
// process's number from outside its namespace.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile sig_atomic_t gTerminated = 0;

// A sender outside our PID namespace shows as 0: another test run's program on the same
// machine, which cannot see this one's namespace and so must not quit its stand-in either.
void OnTerm(int, siginfo_t* info, void*) {
  if (info->si_pid != 0) gTerminated = 1;
}

void Record(const char* what) {
  const char* path = std::getenv("FAKE_KEPLA_RECORD");
  if (!path || !*path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %ld\n", what, static_cast<long>(getpid()));
    std::fclose(file);
  }
}

void RecordSession() {
  const char* path = std::getenv("FAKE_KEPLA_RECORD");
  if (!path || !*path) return;
  if (FILE* file = std::fopen((std::string(path) + ".sessions").c_str(), "a")) {
    std::fprintf(file, "%ld %ld\n", static_cast<long>(getpid()), static_cast<long>(getsid(0)));
    std::fclose(file);
  }
}

}  // namespace

int main() {
  struct sigaction action {};
  action.sa_sigaction = OnTerm;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  RecordSession();
  Record("start");
  // Never outlive a test run by much, even when nobody stops us.
  for (int tick = 0; tick < 1200 && !gTerminated; ++tick) usleep(100 * 1000);
  Record(gTerminated ? "term" : "timeout");
  return 0;
}
