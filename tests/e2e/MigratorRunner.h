// Runs the built kepla-migrator in a scratch home with answers on standard input.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// Outcome of one run: the exit status when the program exited, 128 plus the signal number when a
// signal ended it (SIGTERM, 15, gives 143), -1 when it never started or Finish already ran, and -2
// when Finish gave up waiting.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch home: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR all below one folder.
class ScratchHome {
 public:
  // The folder name carries the test process's PID, so separate test processes get separate homes;
  // removing it first clears whatever an earlier process with the same PID and name left. The
  // Trash, the store and the record file are not created here.
  explicit ScratchHome(const std::string& name)
      : root_(fs::temp_directory_path() / ("kepla-e2e-" + std::to_string(::getpid()) + "-" + name)) {
    fs::remove_all(root_);
    fs::create_directories(Home());
    fs::create_directories(Config());
    fs::create_directories(Data());
    fs::create_directories(Temp());
  }
  // The error_code overload, so a folder that cannot be removed does not throw from the
  // destructor.
  ~ScratchHome() {
    std::error_code ec;
    fs::remove_all(root_, ec);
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

  // Copies the test's own environment through a map, so each key occurs once and the values set
  // below replace inherited ones; entries without '=' are dropped, and the result comes out sorted
  // by key.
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
    std::vector<std::string> out;
    for (const auto& [key, value] : env) out.push_back(key + "=" + value);
    return out;
  }

 private:
  fs::path root_;
};

// One run of a program; Finish waits (at most a minute) and collects its output.
class Process {
 public:
  // Joins the answers one per line and writes them into a pipe before the child exists: {"1", "",
  // "2"} becomes "1\n\n2\n", so the second dialog reads an empty line and after the third the
  // child reads end of input. A failed pipe, write or spawn leaves pid_ at -1.
  Process(const ScratchHome& home, const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& answers)
      : out_(home.Root() / ("out-" + std::to_string(counter_) + ".txt")),
        err_(home.Root() / ("err-" + std::to_string(counter_) + ".txt")) {
    ++counter_;
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string input;
    for (const auto& answer : answers) input += answer + "\n";
    // The answers are small enough for the pipe's buffer; closing ends the input.
    if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return;
    ::close(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end becomes standard input and its original descriptor is closed in the child, so
    // no second copy stays open there.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = home.Environment();
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
  }

  // Polls without blocking every 100 ms, 600 times, so about 60 seconds; a child still running
  // then is killed with SIGKILL and reaped. The output files are read only after the child has
  // ended.
  Result Finish() {
    Result result;
    if (pid_ <= 0) return result;
    int status = 0;
    for (int i = 0; i < 600; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (result.exitCode < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      result.exitCode = -2;  // timed out
    }
    // Reset so a second Finish returns -1 at once, with no output, instead of waiting on a reaped
    // PID.
    pid_ = -1;
    result.out = ReadFile(out_);
    result.err = ReadFile(err_);
    return result;
  }

 private:
  // Shared by every Process in the test binary and advanced by each construction, so output files
  // in one home never collide.
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  fs::path out_;
  fs::path err_;
};

inline Result Run(const ScratchHome& home, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers) {
  return Process(home, KEPLA_MIGRATOR_PATH, args, answers).Finish();
}

}  // namespace e2e
