// The event loop: event order, the quit request's exit code, unhandled exceptions.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framework/AppFramework.h"
#include "platform/runtime/QuitRequest.h"
#include "support/CapturingLogSink.h"
#include "support/Guards.h"
#include "support/ScratchDir.h"

namespace {

// Records each event it receives, in order, and runs the hook set for that event, so a test can
// throw or quit from any stage and then compare the whole sequence.
class ScriptedApp : public FrameworkApplication {
 public:
  // onUnhandled, when set, decides the answer, otherwise handled does; true lets the loop go on
  // while false ends it with exit code 1, as the cases below show.
  bool Event_UnhandledException(RuntimeException& error) override {
    events.push_back("Unhandled:" + FullClassName(error) + ":" + error.Message);
    if (onUnhandled) return onUnhandled();
    return handled;
  }
  void Event_Open() override { Run("Open", onOpen); }
  void Event_Close() override { Run("Close", onClose); }
  void Event_NewDocument() override { Run("NewDocument", onDocument); }
  // A null item is recorded as none so the entry always names something.
  void Event_OpenDocument(FolderItemPtr item) override {
    Run("OpenDocument:" + (item ? item->NativePath() : std::string("none")), onDocument);
  }

  std::vector<std::string> events;
  std::function<void()> onOpen, onDocument, onClose;
  std::function<bool()> onUnhandled;
  bool handled = true;

 private:
  // Every event must arrive while RunningApplication reports this object.
  void Run(const std::string& name, const std::function<void()>& action) {
    EXPECT_EQ(RunningApplication(), this);
    events.push_back(name);
    if (action) action();
  }
};

using Events = std::vector<std::string>;

// With no path the loop raises NewDocument between Open and Close, returns 0, and no application
// is left running afterwards.
TEST(EventLoop, RaisesOpenDocumentCloseInOrder) {
  ScriptedApp plain;
  EXPECT_EQ(RunApplication(plain, std::nullopt), 0);
  EXPECT_EQ(plain.events, (Events{"Open", "NewDocument", "Close"}));
  EXPECT_EQ(RunningApplication(), nullptr);

  ScriptedApp opened;
  // A path arrives as OpenDocument instead of NewDocument; the folder's trailing slash is dropped
  // from the native path.
  EXPECT_EQ(RunApplication(opened, "/tmp/some folder/"), 0);
  EXPECT_EQ(opened.events, (Events{"Open", "OpenDocument:/tmp/some folder", "Close"}));

  ScriptedApp relative;
  // x/../db is resolved against the working folder and normalized, so the document becomes the
  // working folder plus db.
  RunApplication(relative, "x/../db");
  EXPECT_EQ(relative.events[1], "OpenDocument:" + (std::filesystem::current_path() / "db").string());
}

TEST(EventLoop, QuitRequestEndsWithItsCodeAfterClose) {
  struct Case {
    const char* name;
    bool inOpen;
    int code;
    Events events;
  };
  const Case cases[] = {
      {"quit in the document event", false, 0, {"Open", "NewDocument", "Close"}},
      {"quit with another code", false, 7, {"Open", "NewDocument", "Close"}},
      {"quit in Open skips the document event", true, 3, {"Open", "Close"}},
  };
  for (const auto& c : cases) {
    ScriptedApp app;
    // HandleQuit from a hook ends the run with its code, yet Close is still raised; quitting
    // during Open means NewDocument never comes.
    auto quit = [code = c.code] { HandleQuit(code); };
    (c.inOpen ? app.onOpen : app.onDocument) = quit;
    EXPECT_EQ(RunApplication(app, std::nullopt), c.code) << c.name;
    EXPECT_EQ(app.events, c.events) << c.name;
  }
}

TEST(EventLoop, EscapingExceptionsGoToTheUnhandledEvent) {
  CapturingLogSink log;
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool handled;
    int code;
    std::string unhandled;
  };
  // NilObjectException carries an empty message, hence the trailing colon; a std::runtime_error is
  // reported under the RuntimeException name with its what() text.
  const Case cases[] = {
      {"runtime kind, handled: the loop goes on", [] { throw NilObjectException(); }, true, 0,
       "Unhandled:NilObjectException:"},
      {"runtime kind, not handled: exit code 1", [] { throw IOException("disk"); }, false, 1,
       "Unhandled:IOException:disk"},
      {"foreign exception arrives as the runtime kind", [] { throw std::runtime_error("boom"); }, true, 0,
       "Unhandled:RuntimeException:boom"},
  };
  for (const auto& c : cases) {
    ScriptedApp app;
    app.onDocument = c.raise;
    app.handled = c.handled;
    EXPECT_EQ(RunApplication(app, std::nullopt), c.code) << c.name;
    // Whether handled or not, Close follows the Unhandled entry.
    EXPECT_EQ(app.events, (Events{"Open", "NewDocument", c.unhandled, "Close"})) << c.name;
  }
}

TEST(EventLoop, QuitFromTheUnhandledEventEndsWithItsCode) {
  ScriptedApp app;
  app.onOpen = [] { throw OutOfBoundsException(); };
  // HandleQuit with no code, called from the unhandled event, ends the run with 0 and Close is
  // still raised.
  app.onUnhandled = []() -> bool { HandleQuit(); };
  EXPECT_EQ(RunApplication(app, std::nullopt), 0);
  EXPECT_EQ(app.events, (Events{"Open", "Unhandled:OutOfBoundsException:", "Close"}));
}

TEST(EventLoop, QuitRequestSwallowedByAHandlerStillEnds) {
  ScriptedApp app;
  app.onOpen = [] {
    try {
      // Swallowing the EndException does not cancel the request: the loop still ends after Open
      // with code 4 and skips NewDocument.
      HandleQuit(4);
    } catch (const EndException&) {
    }
  };
  EXPECT_EQ(RunApplication(app, std::nullopt), 4);
  EXPECT_EQ(app.events, (Events{"Open", "Close"}));
}

TEST(Version, TextsFromTheBuild) {
  EXPECT_FALSE(FrameworkApplication::ShortVersion().empty());
  EXPECT_GE(FrameworkApplication::NonReleaseVersion(), 0);
  const std::string built = FrameworkApplication::BuildDateTime();
  // Expects a 19-character stamp shaped like YYYY-MM-DD HH:MM:SS, checking the separators at
  // positions 4, 10 and 13.
  ASSERT_EQ(built.size(), 19u);
  EXPECT_EQ(built[4], '-');
  EXPECT_EQ(built[10], ' ');
  EXPECT_EQ(built[13], ':');
}

// Root refuses folders of another user: each folder is judged by its nearest existing folder
// (a relative one from the working folder, where it is used), and a path that cannot be looked
// at is left to the writes that will fail there.
TEST(ForeignFolders, NearestExistingFolderDecides) {
  namespace fs = std::filesystem;
  const testsupport::ScratchDir folder("owner");
  const fs::path scratch = folder.Path();
  fs::create_directories(scratch / "mine");
  std::ofstream(scratch / "file") << "x";
  const uid_t me = ::geteuid();
  // Any user id other than the effective one serves as the owner to test against, so every
  // existing folder here counts as foreign.
  const uid_t other = me + 1;
  struct Row {
    const char* name;
    uid_t user;
    std::vector<fs::path> folders;
    std::optional<fs::path> named;
  };
  // A missing folder is judged by its nearest existing ancestor, a path under a regular file is
  // skipped, and the first foreign folder in the list is the one named.
  const Row rows[] = {
      {"all the user's", me, {scratch / "mine", scratch / "missing" / "deeper"}, std::nullopt},
      {"an existing folder of another", other, {scratch / "mine"}, scratch / "mine"},
      {"a missing folder under another's", other, {scratch / "missing" / "deeper"}, scratch},
      {"the first foreign of several", other, {scratch / "file" / "below", scratch / "mine"}, scratch / "mine"},
      {"nothing but a path past a file", other, {scratch / "file" / "below"}, std::nullopt},
      // A relative path is used against the working folder, and judged there.
      {"a missing relative folder", other, {fs::path("kepla-missing-" + std::to_string(::getpid())) / "deeper"},
       fs::current_path()},
  };
  for (const Row& row : rows) {
    const std::optional<ForeignFolder> found = FolderNotOwnedBy(row.user, row.folders);
    ASSERT_EQ(found.has_value(), row.named.has_value()) << row.name;
    if (!found) continue;
    EXPECT_EQ(found->path, *row.named) << row.name;
    struct stat status {};
    // The owner reported must be the one stat gives for the named folder.
    ASSERT_EQ(::stat(row.named->c_str(), &status), 0) << row.name;
    EXPECT_EQ(found->owner, status.st_uid) << row.name;
  }
  fs::remove_all(scratch);
}

}  // namespace

// A signal during work that must not be cut in two waits for the end of that work.
TEST(QuitSignals, DeferredSignalEndsTheRunOnlyAfterTheGuard) {
  testsupport::ScopedSignalAction hangUp(SIGHUP);
  testsupport::PendingSignalGuard noneYet(0);
  InstallQuitSignals();
  bool reachedEnd = false;
  {
    // While the guard lives, the raised SIGHUP is held back: yielding does not throw and the block
    // reaches its end.
    SignalsDeferred guard;
    ASSERT_EQ(::raise(SIGHUP), 0);
    YieldToNextThread();
    reachedEnd = true;
  }
  EXPECT_TRUE(reachedEnd);
  // After the guard the quit is not yet flagged; the next yield turns the held signal into
  // EndException, with exit code 128 plus the signal number.
  EXPECT_FALSE(QuitRequested());
  EXPECT_THROW(YieldToNextThread(), EndException);
  EXPECT_EQ(QuitExitCode(), 128 + SIGHUP);
}
