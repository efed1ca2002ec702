// Copies every clipping set of a version-4 database into the version-5 store,
// each as a new set named after the old one with " (from Kepla 4)".
#pragma once

#include "platform/files/FolderItem.h"
#include "platform/runtime/List.h"
#include "platform/text/Text.h"

class Kepla4Importer {
 public:
  Kepla4Importer() = default;

  // Converts the version-4 database file into a temporary copy, in a private
  // folder of this call's own in the temporary folder, and imports every set
  // of it in one store transaction. True when the copy opened and
  // every set was written; names then holds the new set names in import
  // order. False, with names untouched and the store not opened, when the
  // copy cannot be opened. Exceptions of the kit, the reader and the store
  // pass on (after step "convert", the store transaction stays open).
  // However the call ends, the copy is closed and deleted before it returns.
  bool ImportVDB(const FolderItemPtr& file, List<String>& names);

 private:
  List<String> importSets();
  // Deletes the database file and its companions (".blb", ".dat", ".ind",
  // and SQLite's "-journal", "-wal" and "-shm"), each only where it belongs
  // to this user: a shared temporary folder may hold another user's.
  void deleteVDBfiles(const FolderItemPtr& file);
  // Moves "Warnings_*.log" in the program's own folder to the Trash.
  void deleteLogFiles();
};
