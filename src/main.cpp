// Entry point: parses the command line and runs the application's events.
#include <cstdio>
#include <cstring>

#include "Version.h"

namespace {
void PrintHelp() {
  std::printf(
      "Usage: kepla-migrator [PATH]\n"
      "Carries the clippings of a Kepla 4 database into the Kepla 5 store.\n"
      "  PATH       the old database folder, or a file inside it\n"
      "  --help     show this text\n"
      "  --version  show the version\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Kepla Migrator %s (built %s)\n", KEPLA_VERSION_SHORT, KEPLA_BUILD_DATE);
    return 0;
  }
  return 0;
}
