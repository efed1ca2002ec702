// The version-4 importer.
#include "import/Kepla4Importer.h"

#include <string>
#include <vector>

#include "import/v4Storage.h"
#include "model/ClippingSet.h"
#include "platform/log/Log.h"
#include "platform/runtime/AtExit.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/v4kit/PrivateFolder.h"
#include "platform/v4kit/Valentina.h"
#include "store/ClippingDBManagerTPX.h"
#include "store/ClippingSetTableRowTPX.h"
#include "store/ClippingStorageManager.h"
#include "store/SideFiles.h"
#include "trash/TrashMove.h"

namespace {

const char kTemporaryCopy[] = "converted_kepla_vdb";
const char kNameSuffix[] = " (from Kepla 4)";
const char kImportIndex[] = "kepla_migrator_import_clipping_position";
const char kImportSetIndex[] = "kepla_migrator_import_set_position";

FolderItemPtr Required(const FolderItemPtr& item, const std::string& what) {
  if (!item) throw NilObjectException("No " + what);
  return item;
}

// The first position from `from` up that no stored set row holds, so writing
// there replaces only the placeholder.
int32_t FreeSetPosition(int32_t from) {
  using ClippingDBManagerTPX::ClippingSetTableRowTPX;
  int32_t position = from;
  while (ClippingSetTableRowTPX::FindForPosition(position)) ++position;
  return position;
}

}  // namespace

bool Kepla4Importer::ImportVDB(const FolderItemPtr& file, List<String>& names) {
  Valentina::DebugLevel = 0;
  v4Storage::Initialize();

  // Earlier versions made their copy at this name in the shared temporary
  // folder: what a killed run of theirs left there holds clippings. The entry
  // itself goes, never what a link there points at.
  deleteVDBfiles(Required(Required(SpecialFolder::Temporary(), "temporary folder")->TrueChild(kTemporaryCopy),
                          "temporary copy"));
  // The copy lives in this run's own folder, which no other run names,
  // replaces or empties; the folder goes after the copy has been closed.
  Valentina::PrivateFolder work;
  FolderItemPtr copy = FolderItem::FromPath(work / kTemporaryCopy);
  // The copy holds the user's clippings: it goes as soon as it is closed,
  // however the import ends, failed or stopped by a signal (its folder then
  // takes whatever else is left in it).
  AtExit discardCopy([&] {
    try {
      v4Storage::Finalize();
      deleteVDBfiles(copy);
    } catch (const RuntimeException&) {
      // No item for a companion: there is nothing of it to delete.
    }
  });
  Valentina::Convert_1_2(file, copy, true, "", "", 0);
  if (!v4Storage::OpenDatabase(copy)) {
    System::DebugLog("Failed to open database: " + copy->NativePath());
    return false;
  }

  ClippingDBManagerTPX::Init();
  ClippingDBManagerTPX::BeginTransaction();
  try {
    // The stored schema has no index for finding a clipping by set and
    // position, nor a set by position, which makes every stored clipping and
    // set a scan of its table. These live only inside the import's
    // transaction: they are dropped before the commit, so the committed file
    // keeps exactly its designed schema.
    ClippingDBManagerTPX::SQLExecute(std::string("CREATE INDEX ") + kImportIndex +
                                     " ON clippingTable (clippingSetTablePointer, the_position)");
    ClippingDBManagerTPX::SQLExecute(std::string("CREATE INDEX ") + kImportSetIndex +
                                     " ON clippingSetTable (the_position)");
    names = importSets();
    ClippingDBManagerTPX::SQLExecute(std::string("DROP INDEX ") + kImportSetIndex);
    ClippingDBManagerTPX::SQLExecute(std::string("DROP INDEX ") + kImportIndex);
    ClippingDBManagerTPX::CloseDatabase();
  } catch (...) {
    // The transaction will not commit: side files that only its rows name go.
    ClippingDBManagerTPX::DiscardUncommittedSideFiles();
    throw;
  }
  // Committed: a termination signal now waits until the flow has recorded the import,
  // or the next run would import everything again.
  SignalsDeferred committed;
  v4Storage::Finalize();
  deleteVDBfiles(copy);
  deleteLogFiles();
  return true;
}

List<String> Kepla4Importer::importSets() {
  using ClippingDBManagerTPX::ClippingSetTableRowTPX;
  List<String> names;
  // By record, in record order: two old sets may share a position, and each
  // is imported once.
  const List<int32_t> records = v4Storage::GetClippingSetRecordIDs();
  // The stored sets are counted once: each set stored here adds one to the
  // count, and every position from the count + 1 up to the one last taken is
  // held, so the search goes on after that one.
  int32_t next = ClippingSetTableRowTPX::GetTotalSetCount() + 1;
  for (int32_t record : records) {
    ClippingSetPtr set = v4Storage::GetClippingSetForRecordID(record);
    const int32_t position = FreeSetPosition(next);
    next = position + 1;
    // A placeholder reserves the position; storing the set replaces it.
    ClippingSetTableRowTPX::Create(position, String(""), 0);
    ClippingStorageManager::StoreClippingSet(position, set);
    const String name = set->GetName() + String(kNameSuffix);
    ClippingStorageManager::StoreClippingSetName(position, name);
    names.Append(name);
    YieldToNextThread();
  }
  ClippingStorageManager::ValidateDB();
  return names;
}

void Kepla4Importer::deleteVDBfiles(const FolderItemPtr& file) {
  FolderItemPtr parent = Required(Required(file, "database file")->Parent(), "parent folder");
  // SQLite's journals too: one left by a write cut short holds pages of the copy.
  for (const char* suffix : {".blb", ".dat", ".ind", "-journal", "-wal", "-shm"}) {
    FolderItemPtr companion = Required(parent->TrueChild(file->Name() + suffix), "companion file");
    if (companion->Owned()) companion->Delete();
  }
  if (file->Owned()) file->Delete();
}

void Kepla4Importer::deleteLogFiles() {
  FolderItemPtr folder = Required(GetFolderItem(""), "program folder");
  std::vector<FolderItemPtr> logs;
  const int32_t count = folder->Count();
  for (int32_t i = 1; i <= count; ++i) {
    FolderItemPtr entry = folder->TrueItem(i);
    YieldToNextThread();
    if (!entry) continue;
    const std::string name = entry->Name();
    if (name.ends_with(".log") && name.starts_with("Warnings_")) {
      logs.push_back(entry);
    }
  }
  for (const FolderItemPtr& log : logs) {
    Files::MoveToTrashLeopard(log);
    YieldToNextThread();
  }
}
