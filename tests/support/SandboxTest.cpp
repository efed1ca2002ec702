// The launcher itself: answers given while the program runs, and signals passed on to it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Programs.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::Launch;
using testsupport::Process;
using testsupport::Result;
using testsupport::ScratchHome;

bool WaitForOutput(Process& process, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    if (process.Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(SandboxInput, AnswersGivenWhileItRunsAndTheEndOfInputReachIt) {
  ScratchHome home("sandbox-input");
  Launch held;
  held.keepInputOpen = true;
  held.answers = {"first"};
  Process cat(home, "/bin/cat", {}, held);
  ASSERT_TRUE(WaitForOutput(cat, "first\n"));
  cat.Answer({"second"});
  ASSERT_TRUE(WaitForOutput(cat, "second\n"));
  // Started while cat's input is open: it must not hold that input open in turn.
  Process other(home, "/bin/sleep", {"30"}, Launch());
  cat.Answer({"third"});
  cat.EndInput();
  const Result run = cat.Finish(20);
  EXPECT_EQ(run.exitCode, 0) << "cat never saw the end of its input";
  EXPECT_EQ(run.out, "first\nsecond\nthird\n");
  // An ended program's input takes no more answers, and that does not end the test.
  cat.Answer({"late"});
}

class SandboxSignal : public ::testing::TestWithParam<int> {};

TEST_P(SandboxSignal, ReachesTheProgramInside) {
  ScratchHome home("sandbox-signal-" + std::to_string(GetParam()));
  Process shell(home, "/bin/sh", {"-c", "trap 'exit 7' HUP INT TERM; echo ready; while :; do sleep 0.05; done"},
                Launch());
  ASSERT_TRUE(WaitForOutput(shell, "ready"));
  ASSERT_TRUE(shell.Signal(GetParam()));
  // The program's own handler ran: the launcher passed the signal on rather than dying of it.
  EXPECT_EQ(shell.Finish(20).exitCode, 7);
}

INSTANTIATE_TEST_SUITE_P(Signals, SandboxSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) {
                           switch (row.param) {
                             case SIGINT: return "SIGINT";
                             case SIGTERM: return "SIGTERM";
                             default: return "SIGHUP";
                           }
                         });

}  // namespace

namespace {

// A scratch tree goes whole, also with a folder in it that shuts out its owner, as the
// overlay's work folder does (made by the kernel with mode 000), and a link out of it.
// Root enters such a folder anyway: the shut folder tells only in a run as an ordinary
// user, as CI's second run is.
TEST(ScratchTree, GoesWholeWithAShutFolderAndLeavesWhatALinkNames) {
  testsupport::ScratchDir outside("scratch-outside");
  std::ofstream(outside / "kept") << "kept";
  std::filesystem::path root;
  {
    ScratchHome home("scratch-shut");
    root = home.Root();
    const std::filesystem::path shut = root / "work" / "work";
    std::filesystem::create_directories(shut / "inner");
    std::ofstream(shut / "inner" / "file") << "x";
    std::filesystem::create_directory_symlink(outside.Path(), root / "link");
    std::filesystem::permissions(shut / "inner", std::filesystem::perms::none);
    std::filesystem::permissions(shut, std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root))) << root;
  EXPECT_TRUE(std::filesystem::exists(outside / "kept"));
}

}  // namespace
