// The event loop: three events in a row, every escape routed to the unhandled-exception event.
#include "platform/framework/AppFramework.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "Version.h"
#include "platform/files/ResolvedPath.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"

namespace {

FrameworkApplication* gCurrent = nullptr;

// The item for a path given on the command line, made absolute as the
// framework hands documents over.
FolderItemPtr DocumentItem(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return FolderItem::FromPath(text);
}

class EventLoop {
 public:
  explicit EventLoop(FrameworkApplication& app) : app_(app) {}

  template <typename Handler>
  void Raise(Handler handler) {
    try {
      handler();
    } catch (const EndException&) {
      ended_ = true;
    } catch (RuntimeException& error) {
      Deliver(error);
    } catch (const std::bad_alloc&) {
      OutOfMemoryException error("out of memory");
      Deliver(error);
    } catch (const std::exception& other) {
      RuntimeException error(other.what());
      Deliver(error);
    } catch (...) {
      RuntimeException error("unknown exception");
      Deliver(error);
    }
    // A handler may have caught the EndException of a quit request itself.
    if (QuitRequested()) ended_ = true;
  }

  bool Ended() const { return ended_; }
  bool Failed() const { return failed_; }

 private:
  void Deliver(RuntimeException& error) {
    try {
      if (app_.Event_UnhandledException(error)) return;
      System::DebugLog("An exception of class " + FullClassName(error) +
                       " was not handled. The application must shut down.");
    } catch (const EndException&) {
      ended_ = true;
      return;
    } catch (const std::exception& again) {
      System::DebugLog("An exception of class " + FullClassName(again) +
                       " escaped the unhandled-exception handler. The application must shut down.");
    } catch (...) {
      System::DebugLog("An exception escaped the unhandled-exception handler. The application must shut down.");
    }
    failed_ = true;
    ended_ = true;
  }

  FrameworkApplication& app_;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace

bool FrameworkApplication::Event_UnhandledException(RuntimeException& /*error*/) { return false; }

void FrameworkApplication::Event_OpenDocument(FolderItemPtr /*item*/) {}

std::string FrameworkApplication::ShortVersion() { return KEPLA_VERSION_SHORT; }

int32_t FrameworkApplication::NonReleaseVersion() {
  return static_cast<int32_t>(std::strtol(KEPLA_VERSION_NON_RELEASE, nullptr, 10));
}

std::string FrameworkApplication::BuildDateTime() { return KEPLA_BUILD_DATE; }

FrameworkApplication* RunningApplication() { return gCurrent; }

int RunApplication(FrameworkApplication& app, const std::optional<std::string>& document) {
  ResetQuit();
  gCurrent = &app;
  EventLoop loop(app);
  loop.Raise([&] { app.Event_Open(); });
  if (!loop.Ended()) {
    if (document) {
      loop.Raise([&] { app.Event_OpenDocument(DocumentItem(*document)); });
    } else {
      loop.Raise([&] { app.Event_NewDocument(); });
    }
  }
  loop.Raise([&] { app.Event_Close(); });
  gCurrent = nullptr;
  if (QuitRequested()) return QuitExitCode();
  return loop.Failed() ? 1 : 0;
}

std::optional<ForeignFolder> FolderNotOwnedBy(uid_t user, const std::vector<std::filesystem::path>& folders) {
  for (const std::filesystem::path& folder : folders) {
    // Judged where the kernel will put what is made there: a spelling such as "missing/.."
    // or a link on the way must not move the judgment to another folder than the writes.
    // Past a path that cannot be looked at nothing can be made either.
    const std::optional<ResolvedPath> resolved = ResolveAsMade(folder);
    struct stat status {};
    if (!resolved || ::stat(resolved->existing.c_str(), &status) != 0) continue;
    if (status.st_uid != user) return ForeignFolder{resolved->existing, status.st_uid};
  }
  return std::nullopt;
}

std::optional<ForeignFolder> FolderOfAnotherUser() {
  if (::geteuid() != 0) return std::nullopt;
  return FolderNotOwnedBy(0, {HomeFolder(), SpecialFolder::Preferences()->Path(), SpecialFolder::UserData()->Path(),
                              SpecialFolder::Temporary()->Path()});
}
