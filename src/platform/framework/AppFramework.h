// The application object, its events and the event loop that main runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/FolderItem.h"
#include "platform/framework/Menu.h"
#include "platform/runtime/RuntimeException.h"

// The framework's application class. The loop raises the events in this
// order: Open, then NewDocument (plain launch) or OpenDocument, then Close.
class FrameworkApplication {
 public:
  FrameworkApplication() = default;
  virtual ~FrameworkApplication() = default;
  FrameworkApplication(const FrameworkApplication&) = delete;
  FrameworkApplication& operator=(const FrameworkApplication&) = delete;

  // True tells the loop that the exception was handled and it goes on.
  virtual bool Event_UnhandledException(RuntimeException& error);
  virtual void Event_Open() {}
  virtual void Event_Close() {}
  virtual void Event_NewDocument() {}
  virtual void Event_OpenDocument(FolderItemPtr item);

  MenuBarPtr MenuBar;

  // Version information fixed by the build.
  static std::string ShortVersion();
  static int32_t NonReleaseVersion();
  // SQL date-time text of the moment the program was configured.
  static std::string BuildDateTime();
};

// The running application; none outside RunApplication.
FrameworkApplication* RunningApplication();

// Runs the events for one launch: document is the path opened on the
// program, or nothing for a plain launch. A quit request (EndException) ends
// the current event and skips the document event; an exception that escapes
// a handler goes to Event_UnhandledException, and when that returns false
// the program ends with exit code 1. Close is raised in every case. Returns
// the quit request's exit code (0 without a request).
int RunApplication(FrameworkApplication& app, const std::optional<std::string>& document);

// A folder that belongs to another user while the program runs as root, with its
// owner: the home folder, the Preferences folder, the Application Support folder
// or the temporary folder, each judged by its nearest existing folder as the
// kernel will resolve it (made absolute against the working folder, links
// followed, ".." taken against the real folders, also after a missing part).
// What root made there would stay root's, out of the user's reach. None when
// not root, or all are root's.
struct ForeignFolder {
  std::filesystem::path path;
  uid_t owner = 0;
};
std::optional<ForeignFolder> FolderOfAnotherUser();
// The rule for a given user: the nearest existing folder, so resolved, of the
// first of folders that someone else owns.
std::optional<ForeignFolder> FolderNotOwnedBy(uid_t user, const std::vector<std::filesystem::path>& folders);
