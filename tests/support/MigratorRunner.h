// Runs the built kepla-migrator in a scratch home with answers on standard input, inside
// the home's own PID namespace (see support/Sandbox.h).
#pragma once

#include <string>
#include <vector>

#include "support/Programs.h"

namespace e2e {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::ScratchHome;

// One run of a program in the home's sandbox; Finish waits (at most a minute) and collects its output.
class Process : public testsupport::Process {
 public:
  Process(const ScratchHome& home, const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& answers)
      : testsupport::Process(home, program, args, Answers(answers)) {}

 private:
  static testsupport::Launch Answers(const std::vector<std::string>& answers) {
    testsupport::Launch launch;
    launch.answers = answers;
    return launch;
  }
};

inline Result Run(const ScratchHome& home, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers) {
  return Process(home, KEPLA_MIGRATOR_PATH, args, answers).Finish();
}

}  // namespace e2e
