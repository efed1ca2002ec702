// Times the list window alone: from asking the window module for a window whose explanation
// lists N long names (shortened as the program shows them) to its first frame being drawn,
// on the display that DISPLAY names. One window a run:
//   window_bench --names N [--module PATH] [--old-entry]
// prints "N SECONDS PEAK_RSS_MIB". --old-entry calls a module built before the list had a
// form of its own (its ask took no list or signal argument); the time then is its text's.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs/GtkDialogs.h"
#include "platform/dialogs/ShownName.h"

namespace {

using Clock = std::chrono::steady_clock;
using OldAsk = long (*)(const char*, const char*, const char*, const char*, const char* const*, size_t, long, long);

volatile std::sig_atomic_t gClose = 0;

bool Drawn(const std::string& dump) {
  std::ifstream file(dump);
  std::stringstream text;
  text << file.rdbuf();
  return text.str().find("\nend\n") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  long names = 0;
  std::string module = KEPLA_WINDOWS_MODULE;
  bool oldEntry = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--names" && i + 1 < argc) {
      names = std::atol(argv[++i]);
    } else if (arg == "--module" && i + 1 < argc) {
      module = argv[++i];
    } else if (arg == "--old-entry") {
      oldEntry = true;
    } else {
      names = 0;
      break;
    }
  }
  if (names <= 0) {
    std::fputs("usage: window_bench --names N [--module PATH] [--old-entry]\n", stderr);
    return 2;
  }
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 1;
  }
  auto start = reinterpret_cast<KeplaWindowsStart>(::dlsym(handle, "kepla_windows_start"));
  void* ask = ::dlsym(handle, oldEntry ? "kepla_windows_ask" : "kepla_windows_ask_2");
  if (!start || !ask || !start(&gClose)) {
    std::fputs("the module lacks an entry point, or no display could be opened\n", stderr);
    return 1;
  }

  std::string list;
  for (long i = 1; i <= names; ++i) {
    if (i > 1) list += '\n';
    list += Dialogs::ShownName("Meeting notes and drafts for the quarterly planning review of project " +
                               std::to_string(i) + " with everyone from the design team and the people who joined "
                               "them later (from Kepla 4)");
  }
  char dump[] = "/tmp/window-bench-XXXXXX";
  const int fd = ::mkstemp(dump);
  if (fd < 0) return 1;
  ::close(fd);
  ::setenv("KEPLA_DIALOG_DUMP", dump, 1);

  const char* labels[] = {"OK"};
  const char* message = "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:";
  std::atomic<bool> asked{false};
  Clock::time_point askedAt;
  Clock::time_point drawnAt;
  // Watches the dump for the window's first frame, then closes the window as a signal would.
  std::thread watch([&] {
    while (!asked.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    while (!Drawn(dump)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    drawnAt = Clock::now();
    __atomic_store_n(&gClose, SIGTERM, __ATOMIC_RELEASE);
  });
  askedAt = Clock::now();
  asked = true;
  if (oldEntry) {
    reinterpret_cast<OldAsk>(ask)("", "Note", message, list.c_str(), labels, 1, 0, -1);
  } else {
    reinterpret_cast<KeplaWindowsAsk>(ask)("", "Note", message, list.c_str(), labels, 1, 1, 0, -1, 1);
  }
  watch.join();
  ::unlink(dump);
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld %.3f %.1f\n", names, std::chrono::duration<double>(drawnAt - askedAt).count(),
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
