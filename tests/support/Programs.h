// A scratch home for running the real programs, and runs of programs inside its sandbox.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/Sandbox.h"
#include "support/ScratchDir.h"
#include "support/ScopedEnv.h"

namespace testsupport {

namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch home: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR all below one folder,
// and the sandbox that every program started for it runs in. The sandbox ends, with all
// that still runs inside, when the home goes; so does the folder, and the variables that
// Enter pointed at it get back the values they had.
class ScratchHome {
 public:
  // Made new in the temporary folder as kepla-e2e-NAME-XXXXXX (mkdtemp), so no earlier run
  // or other process can have made or claimed it; open to every user as a plainly made
  // folder is, for the tests that run a program as another user.
  explicit ScratchHome(const std::string& name) : root_(MadeNew("kepla-e2e-" + name + "-XXXXXX")) { MakeFolders(); }
  // parent/name, emptied first.
  ScratchHome(const fs::path& parent, const std::string& name) : root_(parent / name) {
    fs::remove_all(root_);
    MakeFolders();
  }
  ~ScratchHome() {
    sandbox_.reset();
    env_.Restore();
    testsupport::RemoveTree(root_);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  fs::path Root() const { return root_; }
  fs::path Home() const { return root_ / "home"; }
  fs::path Config() const { return Home() / ".config"; }
  fs::path Data() const { return Home() / ".local" / "share"; }
  fs::path Temp() const { return root_ / "tmp"; }
  fs::path Trash() const { return Data() / "Trash"; }
  fs::path Store() const { return Data() / "Kepla" / "Kepla Clippings.kepladb" / "master.db"; }
  fs::path Crashes() const { return Data() / "Kepla" / "Crashes"; }
  fs::path OldFolder() const { return Config() / "Kepla Clippings.clipdb"; }
  fs::path Record() const { return root_ / "fake-kepla.txt"; }

  std::vector<std::string> Environment() const {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["HOME"] = Home().string();
    env["XDG_CONFIG_HOME"] = Config().string();
    env["XDG_DATA_HOME"] = Data().string();
    env["TMPDIR"] = Temp().string();
    env["FAKE_KEPLA_RECORD"] = Record().string();
    // Piped answers are the terminal form's: a developer's display must not turn them into windows.
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    std::vector<std::string> out;
    for (const auto& [key, value] : env) out.push_back(key + "=" + value);
    return out;
  }

  // Points this process's own variables at the home, for code the test runs in-process;
  // whatever the test changes through Env afterwards is also undone when the home goes.
  void Enter() {
    env_.Set("HOME", Home().string());
    env_.Set("XDG_CONFIG_HOME", Config().string());
    env_.Set("XDG_DATA_HOME", Data().string());
    env_.Set("TMPDIR", Temp().string());
  }
  ScopedEnv& Env() { return env_; }

  // Made on first use: a home whose tests start nothing needs no namespace.
  Sandbox& Box() const {
    if (!sandbox_) sandbox_ = std::make_unique<Sandbox>();
    return *sandbox_;
  }

 private:
  static fs::path MadeNew(const std::string& pattern) {
    std::string path = (fs::temp_directory_path() / pattern).string();
    if (!::mkdtemp(path.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + path);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
  }
  void MakeFolders() const {
    fs::create_directories(Home());
    fs::create_directories(Config());
    fs::create_directories(Data());
    fs::create_directories(Temp());
  }

  fs::path root_;
  mutable std::unique_ptr<Sandbox> sandbox_;
  ScopedEnv env_;
};

// One program running in a home's sandbox, the test's own child. Ended when it goes.
class Process {
 public:
  Process(const ScratchHome& home, const std::string& program, const std::vector<std::string>& args,
          const Launch& launch)
      : out_(home.Root() / (launch.outputPrefix + "out-" + std::to_string(counter_) + ".txt")),
        err_(home.Root() / (launch.outputPrefix + "err-" + std::to_string(counter_) + ".txt")),
        timeout_(launch.timeoutSeconds) {
    ++counter_;
    SpawnSpec spec;
    spec.argv.push_back(program);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = home.Environment();
    for (const auto& answer : launch.answers) spec.input += answer + "\n";
    spec.out = out_;
    spec.err = err_;
    spec.launch = launch;
    started_ = std::chrono::steady_clock::now();
    pid_ = home.Box().Spawn(spec, launch.keepInputOpen ? &input_ : nullptr);
  }
  ~Process() {
    EndInput();
    Kill();
  }
  Process(Process&& other) noexcept
      : pid_(other.pid_),
        exitCode_(other.exitCode_),
        input_(other.input_),
        out_(other.out_),
        err_(other.err_),
        timeout_(other.timeout_),
        started_(other.started_) {
    other.pid_ = -1;
    other.input_ = -1;
  }
  Process& operator=(Process&&) = delete;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0 || exitCode_ >= 0; }
  double SecondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

  // True once the program has ended (it is reaped then).
  bool Ended() {
    if (pid_ <= 0) return true;
    const int code = WaitChild(pid_, false);
    if (code < 0) return false;
    exitCode_ = code;
    pid_ = -1;
    return true;
  }

  // Sends SIGTERM, SIGINT or SIGHUP to the program (its launcher passes them on); false
  // when it has ended.
  bool Signal(int signal) { return !Ended() && ::kill(pid_, signal) == 0; }

  // Kills the program; once this returns it is gone. False when it had already ended.
  bool Kill() {
    if (Ended()) return false;
    exitCode_ = StopChild(pid_);
    pid_ = -1;
    return true;
  }

  // More lines on standard input, when it was kept open. A program that has ended, or
  // closed its input, simply gets no more; that is no signal for the test.
  void Answer(const std::vector<std::string>& answers) {
    if (input_ < 0) return;
    std::string text;
    for (const auto& answer : answers) text += answer + "\n";
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const bool lost = ::write(input_, text.data(), text.size()) < 0;
    if (lost && !sigismember(&previous, SIGPIPE)) {
      const struct timespec now = {0, 0};
      ::sigtimedwait(&pipe, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  // Ends standard input: the program reads end of file after what it was given.
  void EndInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Standard output so far.
  std::string Output() const { return ReadFile(out_); }

  // Ends standard input, waits at most timeoutSeconds from the start (the launch's when not
  // given), then collects the exit code and output; -2 means it was killed for taking too long.
  Result Finish() { return Finish(timeout_); }
  Result Finish(int timeoutSeconds) {
    EndInput();
    const auto deadline = started_ + std::chrono::seconds(timeoutSeconds);
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > deadline) {
        Kill();
        exitCode_ = -2;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Result result;
    result.exitCode = exitCode_;
    result.out = ReadFile(out_);
    result.err = ReadFile(err_);
    return result;
  }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  int exitCode_ = -1;
  int input_ = -1;  // write end of standard input while it is kept open
  fs::path out_;
  fs::path err_;
  int timeout_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace testsupport
