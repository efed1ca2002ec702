// The application's events and the migration flow: one run from launch to quit.
#include "app/App.h"

#include <new>

#include "app/Files.h"
#include "app/PreferencesManager.h"
#include "errors/Exceptions.h"
#include "import/Kepla4Importer.h"
#include "platform/Application.h"
#include "platform/CFDictionary.h"
#include "platform/Console.h"
#include "platform/List.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/URL.h"
#include "ui/Support.h"
#include "ui/UITools.h"

namespace {

const char* const kCreator = "Kpla";
const char* const kType = "APPL";
const char* const kImportedKey = "Did import v4 db";
const char* const kKeplaDomain = "com.tumblewick.Kepla";
const char* const kBundlePathKey = "BundlePath";
constexpr double kQuitWaitSeconds = 1.0;
const char* const kDatabaseFolderName = "Kepla Clippings.clipdb";
const char* const kDatabaseFileName = "Clippings Database";

const char* const kMigrationTitle = "Kepla 4 to Kepla 5 Migration";

std::string Lines(const List<String>& parts) {
  std::string out;
  for (int32_t i = 0; i <= parts.UpperBound(); ++i) {
    if (i > 0) out += kEndOfLine;
    out += parts.At(i).Bytes();
  }
  return out;
}

const std::string kTwoBreaks = std::string(kEndOfLine) + kEndOfLine;

int32_t Note(const std::string& action, const std::string& cancel, const std::string& message,
             const std::string& explanation) {
  return UITools::ShowMessageDialog(nullptr, "note", action, cancel, "", message, explanation);
}

FolderItemPtr Required(FolderItemPtr item) {
  if (!item) throw NilObjectException();
  return item;
}

// An exception caught around the import: system log, crash log, debug line.
void ReportImportFailure(const RuntimeException& error) {
  std::string message;
  std::string explanation;
  Exceptions::prepareMsgsAndLog(error, false, message, explanation);
  System::DebugLog(message + " during import: " + explanation);
}

}  // namespace

App::App() {}

App* App::Current() { return dynamic_cast<App*>(TheApplication()); }

bool App::Event_UnhandledException(RuntimeException& error) { return Exceptions::HandleUnhandledException(error); }

void App::Event_Open() { PreferencesManager::Initialize(); }

void App::Event_Close() { PreferencesManager::Finalize(); }

void App::Event_NewDocument() { Doit(nullptr); }

void App::Event_OpenDocument(FolderItemPtr item) { Doit(std::move(item)); }

std::shared_ptr<ProcessMBS> App::FindProcess(const std::string& creator, const std::string& type) {
  auto walker = std::make_shared<ProcessMBS>();
  walker->GetFirstProcess();
  for (;;) {
    if (walker->MacCreator() == creator && walker->MacType() == type) return walker;
    Application::YieldToNextThread();
    if (!walker->GetNextProcess()) return nullptr;
  }
}

FolderItemPtr App::GetFolderItemFromPOSIXPath(const std::string& path) {
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
  const std::string text = CFURLGetString(url);
  url.reset();
  return GetFolderItem(text, PathMode::URL);
}

void App::Doit(FolderItemPtr item) {
  std::shared_ptr<ProcessMBS> process = FindProcess(kCreator, kType);

  int32_t answer = 0;
  if (PreferencesManager::BooleanValue(kImportedKey, false, kKeplaDomain)) {
    answer = Note("Import again", "*", kMigrationTitle,
                  "You appear to have imported your old clippings already once." + kTwoBreaks +
                      "If you repeat this process now, you could end up with duplicate sets. You can remove "
                      "unwanted sets by using Kepla's \"Manage clip sets\" menu command.");
  } else {
    std::string explanation = "This program adds all clipping sets from Kepla 4 to Kepla 5's sets.";
    if (process) explanation += kTwoBreaks + "Kepla will be quit briefly while the migration is performed.";
    answer = Note("Proceed", "*", kMigrationTitle, explanation);
  }

  if (answer == 1) {
    std::string bundlePath;
    if (process) {
      CFDictionaryMBSPtr info = process->ProcessInformationCFDictionary();
      if (!info) throw NilObjectException();
      CFObjectMBSPtr value = info->Value(NewCFStringMBS(kBundlePathKey));
      if (!value) throw NilObjectException();
      auto path = std::dynamic_pointer_cast<CFStringMBS>(value);
      if (!path) throw IllegalCastException();
      bundlePath = path->Text();
      process->QuitProcess();
      DelayMBS(kQuitWaitSeconds);
    }

    performImport(item);

    if (!bundlePath.empty()) {
      FolderItemPtr bundle = Required(GetFolderItemFromPOSIXPath(bundlePath));
      // A bundle that is there but cannot be started is as lost to the user as a missing one.
      if (!bundle->Exists() || !LaunchBundle(*bundle, false)) {
        MsgBox("Could not restart Kepla for some unknown reason. Please restart it yourself.");
      }
    }
  }

  Application::Quit(0);
}

void App::performImport(FolderItemPtr item) {
  Kepla4Importer importer;

  FolderItemPtr folder;
  if (item) {
    if (item->Directory()) {
      folder = item;
    } else {
      folder = Required(item->Parent());
      System::DebugLog("dropped db folder: " + folder->NativePath());
    }
  } else {
    folder = Required(Required(SpecialFolder::Preferences())->Child(kDatabaseFolderName));
  }

  FolderItemPtr file;
  if (folder->Exists()) {
    file = folder->Child(kDatabaseFileName);
  } else {
    System::DebugLog("no db folder in " + folder->NativePath());
  }

  bool fromTrash = false;
  if (!file || !file->Exists()) {
    FolderItemPtr candidate = Required(Required(SpecialFolder::Trash())->Child(kDatabaseFolderName));
    if (candidate->Exists()) {
      System::DebugLog("found db folder in " + candidate->NativePath());
      file = candidate->Child(kDatabaseFileName);
    } else {
      System::DebugLog("no db folder in " + candidate->NativePath());
    }
    if (candidate->Exists() && file && file->Exists()) {
      fromTrash = true;
      const int32_t answer =
          Note("Use Trashed Database", "Quit", "Trashed database found",
               "There is no Kepla 4 database in its original location (Preferences folder), but there is one in "
               "the Trash." + kTwoBreaks + "Would you like to import the clippings from the trashed database?");
      if (answer != 1) return;
    } else {
      Note("Quit", "", "Database not found",
           "There appears to be no Kepla 4 database, neither in the Preferences nor in the Trash folder.");
      return;
    }
  }

  List<String> names;
  bool imported = false;
  try {
    imported = importer.ImportVDB(file, names);
  } catch (RuntimeException& error) {
    ReportImportFailure(error);
  } catch (const std::bad_alloc&) {
    // The runtime's out-of-memory kind, as the event loop takes it too.
    OutOfMemoryException error;
    ReportImportFailure(error);
  }

  if (!imported) {
    Note("Quit", "", "The import failed for unknown reasons.", std::string("Please contact ") + kSupportEmailAddress);
    return;
  }
  if (names.UpperBound() < 0) {
    Note("Quit", "", "There were no Clipping Sets to import.", "");
    return;
  }
  PreferencesManager::WriteBoolean(kImportedKey, true, kKeplaDomain);
  Note(fromTrash ? "Quit" : "OK", "",
       "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:", Lines(names));

  if (fromTrash) return;
  const int32_t answer = UITools::ShowMessageDialog(
      nullptr, "ask", "Move to Trash", "Quit", "", "Delete old database",
      "Since you've successfully imported the old clippings database, you can now delete the old files to save "
      "space on your disk." + kTwoBreaks +
          "Do you want to move the old database in the Preferences folder to the Trash now?");
  if (answer != 1) return;
  if (Files::MoveToTrashLeopard(folder)) {
    Note("Quit", "", "The old database has been successfully moved to the Trash folder.",
         "Before you empty your trash, make sure Kepla 5 has properly imported your old clippings.");
  } else {
    Note("Quit", "", "Move to Trash failed. Maybe it's locked.",
         "You can find the old database in your Preferences folder under the name \"" + folder->Name() + "\"");
  }
}
