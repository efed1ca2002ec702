// The application's events and the migration flow: one run from launch to quit.
#include "app/App.h"

#include <new>
#include <system_error>

#include "app/Files.h"
#include "app/PreferencesManager.h"
#include "errors/Exceptions.h"
#include "import/Kepla4Importer.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/dialogs/ShownName.h"
#include "platform/files/RunLock.h"
#include "platform/files/URL.h"
#include "platform/log/Log.h"
#include "platform/plist/CFDictionary.h"
#include "platform/runtime/List.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/text/Text.h"
#include "ui/Support.h"
#include "ui/UITools.h"

namespace {

const char* const kCreator = "Kpla";
const char* const kType = "APPL";
const char* const kImportedKey = "Did import v4 db";
const char* const kCouldNotRestart = "Could not restart Kepla for some unknown reason. Please restart it yourself.";
const char* const kKeplaDomain = "com.tumblewick.Kepla";
const char* const kBundlePathKey = "BundlePath";
constexpr double kQuitWaitSeconds = 1.0;
const char* const kDatabaseFolderName = "Kepla Clippings.clipdb";
const char* const kDatabaseFileName = "Clippings Database";

const char* const kMigrationTitle = "Kepla 4 to Kepla 5 Migration";
// In the Preferences folder, beside the preference that records the import.
const char* const kRunLockName = "com.tumblewick.KeplaMigrator.lock";

// One line per part: a line break or a control character inside a part (a name
// from the old file) is shown, not obeyed, so one name never looks like two; a very
// long name is shortened, so the list stays readable.
std::string Lines(const List<String>& parts) {
  std::string out;
  for (int32_t i = 0; i <= parts.UpperBound(); ++i) {
    if (i > 0) out += kEndOfLine;
    out += Dialogs::ShownName(VisibleText(parts.At(i).Bytes(), LineBreaks::kEscaped));
  }
  return out;
}

const std::string kTwoBreaks = std::string(kEndOfLine) + kEndOfLine;

int32_t Note(const std::string& action, const std::string& cancel, const std::string& message,
             const std::string& explanation, UITools::Explanation form = UITools::Explanation::kText) {
  return UITools::ShowMessageDialog(nullptr, "note", action, cancel, "", message, explanation, form);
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

struct DatabaseLocation {
  FolderItemPtr folder;  // the folder chosen first, which the Trash offer moves
  FolderItemPtr file;
  bool fromTrash = false;
};

// False, after saying so, when another run holds the lock. A lock that cannot be had at all
// (a Preferences folder that cannot be written) lets the run go on: that run cannot record
// its import there either, so the next run offers it again anyway.
bool SoleRun(const RunLock& lock) {
  switch (lock.Status()) {
    case RunLock::State::kHeld:
      return true;
    case RunLock::State::kHeldElsewhere:
      Note("Quit", "", "Another migration is already running.",
           "Please finish it before you start the migration again.");
      return false;
    case RunLock::State::kUnavailable:
      System::DebugLog("Could not lock the Preferences folder: " + std::system_category().message(lock.Error()));
      return true;
  }
  return true;
}

// Asks to import again (after an earlier import) or to proceed; the answer, 1 for the action button.
int32_t Confirm(bool mainApplicationRuns) {
  if (PreferencesManager::BooleanValue(kImportedKey, false, kKeplaDomain)) {
    return Note("Import again", "*", kMigrationTitle,
                "You appear to have imported your old clippings already once." + kTwoBreaks +
                    "If you repeat this process now, you could end up with duplicate sets. You can remove "
                    "unwanted sets by using Kepla's \"Manage clip sets\" menu command.");
  }
  std::string explanation = "This program adds all clipping sets from Kepla 4 to Kepla 5's sets.";
  if (mainApplicationRuns) explanation += kTwoBreaks + "Kepla will be quit briefly while the migration is performed.";
  return Note("Proceed", "*", kMigrationTitle, explanation);
}

// The "BundlePath" of the main application's process information.
std::string BundlePathOf(const ProcessMBS& process) {
  CFDictionaryMBSPtr info = process.ProcessInformationCFDictionary();
  if (!info) throw NilObjectException();
  CFObjectMBSPtr value = info->Value(NewCFStringMBS(kBundlePathKey));
  if (!value) throw NilObjectException();
  auto path = std::dynamic_pointer_cast<CFStringMBS>(value);
  if (!path) throw IllegalCastException();
  return path->Text();
}

// Asks the main application to quit and gives it a moment; nothing checks that it ended.
void QuitMainApplication(ProcessMBS& process) {
  process.QuitProcess();
  DelayMBS(kQuitWaitSeconds);
}

// The folder opened on the program, the opened file's folder, or the one in the Preferences folder.
FolderItemPtr ChosenFolder(const FolderItemPtr& item) {
  if (!item) return Required(Required(SpecialFolder::Preferences())->Child(kDatabaseFolderName));
  if (item->Directory()) return item;
  FolderItemPtr folder = Required(item->Parent());
  System::DebugLog("dropped db folder: " + folder->NativePath());
  return folder;
}

// True when the database lies in the Trash and the user accepts the offer to use it; false when
// the offer is declined or, with none in the Trash either, after saying the database was not found.
bool LocateInTrash(DatabaseLocation& location) {
  FolderItemPtr candidate = Required(Required(SpecialFolder::Trash())->Child(kDatabaseFolderName));
  if (candidate->Exists()) {
    System::DebugLog("found db folder in " + candidate->NativePath());
    location.file = candidate->Child(kDatabaseFileName);
  } else {
    System::DebugLog("no db folder in " + candidate->NativePath());
  }
  if (candidate->Exists() && location.file && location.file->Exists()) {
    location.fromTrash = true;
    return Note("Use Trashed Database", "Quit", "Trashed database found",
                "There is no Kepla 4 database in its original location (Preferences folder), but there is one in "
                "the Trash." + kTwoBreaks + "Would you like to import the clippings from the trashed database?") == 1;
  }
  Note("Quit", "", "Database not found",
       "There appears to be no Kepla 4 database, neither in the Preferences nor in the Trash folder.");
  return false;
}

bool LocateDatabase(const FolderItemPtr& item, DatabaseLocation& location) {
  location.folder = ChosenFolder(item);
  if (location.folder->Exists()) {
    location.file = location.folder->Child(kDatabaseFileName);
  } else {
    System::DebugLog("no db folder in " + location.folder->NativePath());
  }
  if (location.file && location.file->Exists()) {
    // Opened from inside a Trash ("Open With" on a trashed folder): as taken from the Trash.
    location.fromTrash = Files::InTrash(location.folder);
    return true;
  }
  return LocateInTrash(location);
}

// False when the import failed; every failure of the runtime kind is reported and counted as one.
bool ImportDatabase(const FolderItemPtr& file, List<String>& names) {
  Kepla4Importer importer;
  try {
    return importer.ImportVDB(file, names);
  } catch (RuntimeException& error) {
    // A termination signal ends the run without a report; the importer kept nothing.
    if (QuitSignal() != 0 && dynamic_cast<EndException*>(&error)) throw;
    ReportImportFailure(error);
  } catch (const std::bad_alloc&) {
    // The runtime's out-of-memory kind, as the event loop takes it too.
    OutOfMemoryException error;
    ReportImportFailure(error);
  }
  return false;
}

// The offer to move the old database to the Trash, then whether the move worked.
void OfferTrash(const FolderItemPtr& folder) {
  const int32_t answer = UITools::ShowMessageDialog(
      nullptr, "ask", "Move to Trash", "Quit", "", "Delete old database",
      "Since you've successfully imported the old clippings database, you can now delete the old files to save "
      "space on your disk." + kTwoBreaks +
          "Do you want to move the old database in the Preferences folder to the Trash now?");
  if (answer != 1) return;
  if (Files::MoveOldDatabaseToTrash(folder, kDatabaseFileName)) {
    Note("Quit", "", "The old database has been successfully moved to the Trash folder.",
         "Before you empty your trash, make sure Kepla 5 has properly imported your old clippings.");
  } else {
    Note("Quit", "", "Move to Trash failed. Maybe it's locked.",
         "You can find the old database in your Preferences folder under the name \"" +
             VisibleText(folder->Name(), LineBreaks::kEscaped) + "\"");
  }
}

// That there was no set to import; or the preference, the list of new set names and the offer
// to move the old database to the Trash. The preference is on disk before the old database may
// go: an import that could not be recorded is said so, and the old database stays.
void ReportImport(const DatabaseLocation& location, const List<String>& names) {
  if (names.UpperBound() < 0) {
    Note("Quit", "", "There were no Clipping Sets to import.", "");
    return;
  }
  const bool recorded = PreferencesManager::WriteBoolean(kImportedKey, true, kKeplaDomain);
  Note(location.fromTrash && recorded ? "Quit" : "OK", "",
       "Import from Kepla 4 was successful. The new sets appear in Kepla 5 under the following names:", Lines(names),
       UITools::Explanation::kList);
  if (!recorded) {
    Note("Quit", "", "The import could not be recorded. Maybe the disk is full.",
         "Your clippings are in Kepla 5, but the note that they have been imported could not be saved, so this "
         "program will offer to import them again the next time it starts; doing so would add the same sets a "
         "second time." + kTwoBreaks + "The old database has been left where it is.");
    return;
  }
  if (!location.fromTrash) OfferTrash(location.folder);
}

}  // namespace

App::App() {}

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
    YieldToNextThread();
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
  // One run per Preferences folder, from before "Did import v4 db" is read to the end: a
  // second run would read it before the first records its import, and import again.
  const RunLock lock(Required(SpecialFolder::Preferences())->Path(), kRunLockName);
  if (!SoleRun(lock)) HandleQuit();
  std::shared_ptr<ProcessMBS> process = FindProcess(kCreator, kType);
  if (Confirm(process != nullptr) == 1) {
    const std::string bundlePath = process ? BundlePathOf(*process) : std::string();
    try {
      if (process) QuitMainApplication(*process);
      // A signal while the window system is busy laying out a window ends the run from
      // another thread, which never unwinds to here: what this run quit starts again all the same.
      WorkBeforeEndAtOnce startAgainAtOnce([this, bundlePath] {
        if (!bundlePath.empty() && !StartAgain(bundlePath)) System::DebugLog(kCouldNotRestart);
      });
      performImport(item);
    } catch (const EndException&) {
      // A quit request (a termination signal) ends the run here, but what this run quit starts again.
      Relaunch(bundlePath);
      throw;
    }
    Relaunch(bundlePath);
  }
  HandleQuit();
}

void App::performImport(FolderItemPtr item) {
  DatabaseLocation location;
  if (!LocateDatabase(item, location)) return;
  List<String> names;
  if (!ImportDatabase(location.file, names)) {
    Note("Quit", "", "The import failed for unknown reasons.", std::string("Please contact ") + kSupportEmailAddress);
    return;
  }
  ReportImport(location, names);
}

void App::Relaunch(const std::string& bundlePath) {
  if (bundlePath.empty()) return;
  if (!StartAgain(bundlePath)) MsgBox(kCouldNotRestart);
}

bool App::StartAgain(const std::string& bundlePath) {
  FolderItemPtr bundle = Required(GetFolderItemFromPOSIXPath(bundlePath));
  // A bundle that is there but cannot be started is as lost to the user as a missing one.
  return bundle->Exists() && LaunchBundle(*bundle, false);
}
