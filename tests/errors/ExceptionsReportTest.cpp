// Exception reports: descriptions, the system-log line, crash log files and the crash dialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors/Exceptions.h"
#include "platform/framework/AppFramework.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/stack/StackTrace.h"
#include "platform/text/Date.h"
#include "store/ClippingDBManagerTPX.h"
#include "support/CapturingLogSink.h"
#include "support/Guards.h"
#include "support/ScratchDir.h"
#include "support/ScriptedConsole.h"

// A kind whose full class name is exactly "Exception".
class Exception : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};

namespace {

namespace fs = std::filesystem;

// Derives from NilObjectException to show that Description goes by the inherited kind, not the
// exact class: it reads "Nil Object (deep)".
class SpecialNil : public NilObjectException {
 public:
  using NilObjectException::NilObjectException;
};

// Each case expects the kind's text, with the message in parentheses when there is one. Kinds
// outside the table take their class name without the trailing "Exception", as "IO", "Runtime" and
// "Exceptions.Kepla" show. A class named exactly "Exception" would leave nothing that way and
// reads "Unknown exc type".
TEST(Description, KindsInTableOrderThenTheClassName) {
  struct Case {
    const char* name;
    // Held by shared_ptr so cases of different kinds fit in one array and reach Description as
    // base pointers.
    std::shared_ptr<RuntimeException> error;
    std::string text;
  };
  const Case cases[] = {
      {"illegal cast", std::make_shared<IllegalCastException>(), "Illegal Cast"},
      {"key not found", std::make_shared<KeyNotFoundException>(), "Key Not Found"},
      {"nil object", std::make_shared<NilObjectException>(), "Nil Object"},
      {"subclass of nil object", std::make_shared<SpecialNil>("deep"), "Nil Object (deep)"},
      {"out of bounds", std::make_shared<OutOfBoundsException>("7"), "Out Of Bounds (7)"},
      {"out of memory", std::make_shared<OutOfMemoryException>(), "Out Of Memory"},
      {"stack overflow", std::make_shared<StackOverflowException>(), "Stack Overflow"},
      {"type mismatch", std::make_shared<TypeMismatchException>(), "Type Mismatch"},
      {"unsupported format", std::make_shared<UnsupportedFormatException>(), "Unsupported Format"},
      {"invalid parent", std::make_shared<InvalidParentException>(), "Invalid Parent"},
      {"end of program", std::make_shared<EndException>(), "End (quit)"},
      {"program exception", std::make_shared<Exceptions::KeplaException>("Can not locate a valid clipping set"),
       "Exceptions.Kepla (Can not locate a valid clipping set)"},
      {"program exception, empty message", std::make_shared<Exceptions::KeplaException>(""), "Exceptions.Kepla"},
      {"incomplete record",
       std::make_shared<ClippingDBManagerTPX::IncompleteDBRecordException>("no data"),
       "ClippingDBManagerTPX.IncompleteDBRecord (no data)"},
      {"input/output", std::make_shared<IOException>("disk full"), "IO (disk full)"},
      {"function not found", std::make_shared<FunctionNotFoundException>(), "FunctionNotFound"},
      {"the base kind", std::make_shared<RuntimeException>(), "Runtime"},
      {"name is exactly Exception", std::make_shared<::Exception>(), "Unknown exc type"},
      {"name is exactly Exception, with message", std::make_shared<::Exception>("m"), "Unknown exc type (m)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Exceptions::Description(c.error.get()), c.text) << c.name;
  // A null exception gives "<null>" rather than failing.
  EXPECT_EQ(Exceptions::Description(nullptr), "<null>");
}

// A scratch Application Support folder, a fixed clock in UTC, captured logs and dialog.
class ReportTest : public ::testing::Test {
 protected:
  // Points the data folder into scratch so crash logs land at CrashLog(). TZ is pinned to UTC and
  // re-read with tzset, so the log's Date/Time line and file name come from the fixed clock
  // whatever the machine's zone.
  void SetUp() override {
    dir_ = scratch_.Path();
    env_.Set("XDG_DATA_HOME", (dir_ / "share").string());
    env_.Set("TZ", "UTC");
    ::tzset();
    // Quit state is process-wide. CrashDialogIgnoreQuitAndAfterQuit leaves a quit requested, which
    // would silence later dialogs, so it is cleared before and after each test.
    Exceptions::testing::ResetQuitting();
    ResetQuit();
  }
  // Restores the environment first, then calls tzset again so the process re-reads the real zone.
  void TearDown() override {
    env_.Restore();
    ::tzset();
    Exceptions::testing::ResetQuitting();
    ResetQuit();
  }

  // The name comes from the fixed clock, with dashes in the time. Every report made within the
  // same second goes to this one file.
  fs::path CrashLog() const {
    return dir_ / "share" / "Kepla" / "Crashes" / "Crashlog Kepla Migrator (2026-03-04 17-30-56).log";
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Stack lines are set by hand so the report text is known. Tests that need captured frames leave
  // Stack empty instead.
  static NilObjectException NilWithStack() {
    NilObjectException error;
    error.Stack = {"frame one", "frame two"};
    return error;
  }
  // The crash log as expected: message, explanation, a blank line, version and build lines from
  // the framework, the fixed date, then "Stack trace:" with one newline-ended line per frame.
  std::string ExpectedLog(const std::string& message, const std::string& explanation,
                          const std::string& stack = "frame one\nframe two\n") const {
    return message + "\n" + explanation + "\n\n" + "App Version: " + FrameworkApplication::ShortVersion() + " (" +
           std::to_string(FrameworkApplication::NonReleaseVersion()) + ")\n" + "App Build: " +
           FrameworkApplication::BuildDateTime() + "\n" + "Date/Time: 2026-03-04 17:30:56\n\n" +
           "Stack trace:\n" + stack;
  }

  // Declared first, so it is built before the other members and destroyed after them. The clock
  // stays fixed for everything the fixture makes and removes.
  testsupport::ScopedClock clock_{1772645456};  // 2026-03-04 17:30:56 UTC
  testsupport::ScratchDir scratch_{"report"};
  fs::path dir_;
  testsupport::ScopedEnv env_;
};

TEST_F(ReportTest, CaughtDuringImportLogsAndWritesTheCrashLogWithoutDialog) {
  CapturingLogSink log;
  ScriptedConsole console;
  testsupport::ScopedConsole guard(&console);
  std::string message = "old";
  std::string explanation = "old";
  // false marks the exception as caught, so the message has no "Unhandled" prefix. Both outputs
  // are overwritten, not appended to, as the "old" starting values show.
  Exceptions::prepareMsgsAndLog(NilWithStack(), false, message, explanation);

  EXPECT_EQ(message, "Internal Error (exception)");
  EXPECT_EQ(explanation, "Nil Object");
  // Message, explanation and stack are joined with ". ", and the frames with "; ".
  EXPECT_EQ(log.system, std::vector<std::string>{"Internal Error (exception). Nil Object. frame one; frame two"});
  // Level 1003, the same level the dialog's own failure is logged at further down.
  EXPECT_EQ(log.systemLevels, std::vector<int>{1003});
  EXPECT_EQ(Read(CrashLog()), ExpectedLog("Internal Error (exception)", "Nil Object"));
  // The only debug line names the crash log path. A failed write would log a failure line here
  // instead.
  EXPECT_EQ(log.debug, std::vector<std::string>{"Wrote crash report to: " + CrashLog().string()});
  // A caught exception shows nothing on the console: the dialog is only for unhandled ones.
  EXPECT_TRUE(console.output.empty());
}

// A path quoted in the message reaches the crash log, the system log and the crash dialog
// in the visible form; the report's own line breaks stay.
TEST_F(ReportTest, QuotedPathIsShownVisiblyInTheCrashLogAndDialog) {
  CapturingLogSink log;
  // The message holds control bytes, escape sequences, non-ASCII characters and a byte that is not
  // valid UTF-8. The stack line below holds an escape sequence as well.
  IOException error("cannot create /home/u/\x1b]0;owned\x07x\ry\nz\xc2\x9b" "1m\xe2\x80\xa8w\xe9");
  error.Stack = {"frame \x1b[2J one", "frame two"};
  const std::string shown = "IO (cannot create /home/u/^[]0;owned^Gx^My^Jz\\u{9B}1m\\u{2028}w\\xE9)";
  std::string message, explanation;
  Exceptions::prepareMsgsAndLog(error, false, message, explanation);
  // The message's own line breaks become ^J and ^M, while the report's line breaks stay real
  // newlines.
  EXPECT_EQ(Read(CrashLog()), ExpectedLog("Internal Error (exception)", shown, "frame ^[[2J one\nframe two\n"));
  EXPECT_EQ(log.system,
            std::vector<std::string>{"Internal Error (exception). " + shown + ". frame ^[[2J one; frame two"});

  // "2" picks Ignore, so the call returns true and the dialog text can be read.
  ScriptedConsole console({"2"});
  testsupport::ScopedConsole guard(&console);
  EXPECT_TRUE(Exceptions::HandleUnhandledException(error));
  EXPECT_EQ(console.output.rfind("\nUnhandled Internal Error (exception)\n\n" + shown + "\n\nA text file", 0), 0u)
      << console.output;
}

// With no stack lines and no frames, the log line still ends in ". " after the explanation, and
// the crash log has an empty section after "Stack trace:".
TEST_F(ReportTest, EmptyStackEndsTheLogLineAfterTheExplanation) {
  CapturingLogSink log;
  Exceptions::KeplaException error("boom");
  // Both are cleared. If Frames were left, the report would name the captured frames, as
  // CapturedFramesAreNamedInTheReport shows.
  error.Stack.clear();
  error.Frames.clear();
  std::string message, explanation;
  // true marks the exception unhandled, which puts "Unhandled" before the message.
  Exceptions::prepareMsgsAndLog(error, true, message, explanation);
  EXPECT_EQ(message, "Unhandled Internal Error (exception)");
  EXPECT_EQ(log.system, std::vector<std::string>{"Unhandled Internal Error (exception). Exceptions.Kepla (boom). "});
  const std::string text = Read(CrashLog());
  EXPECT_NE(text.find("\n\nStack trace:\n\n"), std::string::npos) << text;
}

// noinline keeps ThrowNil as its own frame, so the first symbolized line names it rather than the
// test body.
[[gnu::noinline]] void ThrowNil() { throw NilObjectException("captured"); }

// Without lines set by hand, the report names the frames captured at the throw.
TEST_F(ReportTest, CapturedFramesAreNamedInTheReport) {
  CapturingLogSink log;
  try {
    ThrowNil();
  } catch (const NilObjectException& error) {
    // Nothing set Stack, so the report can only take its lines from the Frames captured at the
    // throw.
    ASSERT_TRUE(error.Stack.empty());
    const std::vector<std::string> lines = SymbolizeFrames(error.Frames);
    ASSERT_FALSE(lines.empty());
    // The first frame must be the throwing function, with this source file's path, showing that
    // symbolizing found the file and line.
    EXPECT_EQ(lines[0].rfind("(anonymous namespace)::ThrowNil() at " __FILE__ ":", 0), 0u) << lines[0];
    std::string joined, stack;
    for (const auto& line : lines) {
      // Builds the two forms the report uses: joined with "; " for the system log, and one per
      // line for the crash log.
      joined += (joined.empty() ? "" : "; ") + line;
      stack += line + "\n";
    }
    std::string message, explanation;
    Exceptions::prepareMsgsAndLog(error, false, message, explanation);
    EXPECT_EQ(log.system, std::vector<std::string>{"Internal Error (exception). Nil Object (captured). " + joined});
    EXPECT_EQ(Read(CrashLog()), ExpectedLog("Internal Error (exception)", "Nil Object (captured)", stack));
  }
}

// Both writes fall in the same fixed second and so share one file name. The second report is
// appended after the first rather than replacing it.
TEST_F(ReportTest, TwoReportsInOneSecondShareTheFileAndKeepBoth) {
  CapturingLogSink log;
  Exceptions::writeErrorToFile("first", {"a"});
  Exceptions::writeErrorToFile("second", {"b"});
  const std::string text = Read(CrashLog());
  EXPECT_EQ(text.find("first\n"), 0u);
  EXPECT_NE(text.find("\nsecond\n"), std::string::npos);
  // The file sits in Kepla/Crashes below the data folder set in SetUp.
  EXPECT_EQ(fs::directory_entry(CrashLog()).path().parent_path(), dir_ / "share" / "Kepla" / "Crashes");
}

// Something else planted at the crash log's name is never written through:
// a link's target stays byte-identical and a FIFO neither blocks nor takes it.
TEST_F(ReportTest, OnlyARegularFileTakesTheCrashLog) {
  // The Crashes folder is made up front, so only the entry planted at the file's own name can stop
  // the write.
  fs::create_directories(CrashLog().parent_path());
  const fs::path target = dir_ / "target.txt";
  std::ofstream(target) << "keep me";
  // The old entry is removed first each round, so the next kind can take the name.
  for (const char* kind : {"link", "fifo"}) {
    fs::remove(CrashLog());
    if (std::string(kind) == "link") {
      fs::create_symlink(target, CrashLog());
    } else {
      ASSERT_EQ(::mkfifo(CrashLog().c_str(), 0600), 0);
    }
    CapturingLogSink log;
    Exceptions::writeErrorToFile("report", {"a"});
    // The write is refused and only noted in the debug log; nothing is thrown.
    EXPECT_EQ(log.debug, std::vector<std::string>{"Failed to write crash report."}) << kind;
    // The link's target keeps its bytes, so nothing was written through the link.
    EXPECT_EQ(Read(target), "keep me") << kind;
  }
  // A FIFO with a reader opens without blocking, but is still no regular file.
  const int reader = ::open(CrashLog().c_str(), O_RDONLY | O_NONBLOCK);
  // With a reader open, a writer's open would not block. A refusal here must therefore come from
  // the file's type, not from a blocked open.
  ASSERT_GE(reader, 0);
  CapturingLogSink log;
  Exceptions::writeErrorToFile("report", {"a"});
  EXPECT_EQ(log.debug, std::vector<std::string>{"Failed to write crash report."});
  char buffer[16];
  // A result of 0 or less means no report bytes came through the FIFO.
  EXPECT_LE(::read(reader, buffer, sizeof(buffer)), 0);
  ::close(reader);
}

// Two ways the Crashes folder cannot be made: the data folder lies below a regular file, or
// Crashes is itself a file. In both, the system line is still logged once, and only the debug log
// notes the failure.
TEST_F(ReportTest, UnwritableSupportFolderOnlyLogsTheFailure) {
  std::ofstream(dir_ / "afile") << "x";
  struct Case {
    const char* name;
    fs::path dataHome;
  };
  const Case cases[] = {
      {"no Application Support folder", dir_ / "afile" / "share"},
      {"Crashes is a file", dir_ / "share2"},
  };
  // Made before the loop so the second case finds Kepla present and Crashes a regular file.
  fs::create_directories(dir_ / "share2" / "Kepla");
  std::ofstream(dir_ / "share2" / "Kepla" / "Crashes") << "x";
  for (const auto& c : cases) {
    env_.Set("XDG_DATA_HOME", c.dataHome.string());
    CapturingLogSink log;
    std::string message, explanation;
    Exceptions::prepareMsgsAndLog(NilWithStack(), false, message, explanation);
    EXPECT_EQ(log.system.size(), 1u) << c.name;
    EXPECT_EQ(log.debug, std::vector<std::string>{"Failed to write crash report."}) << c.name;
  }
}

// One error goes through the dialog four times: Ignore, end of input, Quit, and once more after
// the quit was requested.
TEST_F(ReportTest, CrashDialogIgnoreQuitAndAfterQuit) {
  CapturingLogSink log;
  NilObjectException error = NilWithStack();
  {
    ScriptedConsole console({"2"});
    testsupport::ScopedConsole guard(&console);
    EXPECT_TRUE(Exceptions::HandleUnhandledException(error));
    // No icon is set, so the message heads the dialog.
    EXPECT_EQ(console.output.rfind("\nUnhandled Internal Error (exception)\n\nNil Object\n\n", 0), 0u)
        << console.output;
    // The choices text and the numbered buttons: 1 is Quit and 2 is Ignore, which the scripted
    // answers rely on.
    EXPECT_NE(console.output.find(
                  "launch Kepla.\n\nYou have the following choices now:\n\n"
                  "\xE2\x80\xA2 Ignore \xE2\x80\x94 ignore this error and continue using Kepla\n"
                  "\xE2\x80\xA2 Quit \xE2\x80\x94 quit Kepla.\n\n  1) Quit\n  2) Ignore\n"),
              std::string::npos)
        << console.output;
    EXPECT_FALSE(QuitRequested());
  }
  // The dialog call logged its system line once.
  EXPECT_EQ(log.system.size(), 1u);
  EXPECT_EQ(log.system[0], "Unhandled Internal Error (exception). Nil Object. frame one; frame two");
  {
    // End of input presses no button: like Ignore.
    ScriptedConsole console;
    testsupport::ScopedConsole guard(&console);
    // With no input left, no button is pressed: the call returns true and no quit is requested.
    EXPECT_TRUE(Exceptions::HandleUnhandledException(error));
    EXPECT_FALSE(console.output.empty());
    EXPECT_FALSE(QuitRequested());
  }
  {
    ScriptedConsole console({"1"});
    testsupport::ScopedConsole guard(&console);
    // Quit records a quit with exit code 0 and throws EndException, so the run unwinds to its top.
    EXPECT_THROW(Exceptions::HandleUnhandledException(error), EndException);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitExitCode(), 0);
  }
  // Kept so the next call can be shown to log nothing.
  const size_t logged = log.system.size();
  {
    ScriptedConsole console({"1"});
    testsupport::ScopedConsole guard(&console);
    // Once a quit was requested, the handler returns true at once, with no dialog text and no new
    // system line.
    EXPECT_TRUE(Exceptions::HandleUnhandledException(error));
    EXPECT_TRUE(console.output.empty());
    EXPECT_EQ(log.system.size(), logged);
  }
}

// Raises from the dialog's own output, as a failing dialog would.
class FailingConsole : public Console {
 public:
  // runtimeKind picks what Write throws: the program's runtime kind with its own stack, or a
  // standard exception the handler does not know.
  explicit FailingConsole(bool runtimeKind) : runtimeKind_(runtimeKind) {}
  void Write(const std::string&) override {
    if (runtimeKind_) {
      IOException error("terminal gone");
      error.Stack = {"w1", "w2"};
      throw error;
    }
    throw std::runtime_error("not ours");
  }
  // Always reports end of input, so the dialog never waits on it.
  bool ReadLine(std::string&) override { return false; }

 private:
  bool runtimeKind_;
};

TEST_F(ReportTest, ExceptionInsideTheDialogIsLoggedOrPassedOn) {
  CapturingLogSink log;
  NilObjectException error = NilWithStack();
  {
    FailingConsole console(true);
    testsupport::ScopedConsole guard(&console);
    EXPECT_TRUE(Exceptions::HandleUnhandledException(error));
    // A runtime exception raised inside the dialog is caught by the handler. It logs a second
    // line, "Exc again!" with that exception's stack, and returns true.
    ASSERT_EQ(log.system.size(), 2u);
    EXPECT_EQ(log.system[1], "Exc again!. w1; w2");
    EXPECT_EQ(log.systemLevels[1], 1003);
  }
  {
    FailingConsole console(false);
    testsupport::ScopedConsole guard(&console);
    // A standard exception is not the runtime kind and passes through the handler.
    EXPECT_THROW(Exceptions::HandleUnhandledException(error), std::runtime_error);
  }
}

}  // namespace
