// The application object: its events and the one-shot migration flow they start.
#pragma once

#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/framework/AppFramework.h"
#include "platform/process/Process.h"

class App : public FrameworkApplication {
 public:
  App();

  // Hands the exception to the crash reporter and returns its answer.
  bool Event_UnhandledException(RuntimeException& error) override;
  // Starts the preferences service.
  void Event_Open() override;
  // Synchronizes and drops the preferences service.
  void Event_Close() override;
  // A plain launch: the migration with the database in its usual place.
  void Event_NewDocument() override;
  // A folder or file opened on the program names the database folder.
  void Event_OpenDocument(FolderItemPtr item) override;

 protected:
  // The first running process whose creator and type codes equal the texts
  // exactly; none when no process matches.
  std::shared_ptr<ProcessMBS> FindProcess(const std::string& creator, const std::string& type);
  // The item for a POSIX path, through its file URL.
  FolderItemPtr GetFolderItemFromPOSIXPath(const std::string& path);

 private:
  // The whole run: confirm, quit the main application, import, relaunch, quit.
  void Doit(FolderItemPtr item);
  // Locates the database, imports it and reports the outcome.
  void performImport(FolderItemPtr item);
  // Starts the main application from its bundle again; nothing for an empty path.
  void Relaunch(const std::string& bundlePath);
  // Starts the bundle again; false when it is gone or cannot be started.
  bool StartAgain(const std::string& bundlePath);
};
