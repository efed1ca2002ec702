// The durability of the flavor rows' side files. A side file is written at
// once and outside SQLite's journal, while the row that names it waits for
// the store's outermost commit; this keeps the two in step:
// - Every side file written, inside a transaction or not, is noted by its
//   folder (NoteWrittenSideFile). The next outermost commit syncs the file
//   system of each noted folder once, before it sends COMMIT, so no committed
//   row names a file or a name that a crash could lose.
// - A sync that fails raises IOException and COMMIT is not sent: the commit
//   fails as a rejected COMMIT does, and the folders stay noted for the next
//   attempt. A noted folder that is gone is no failure: its files went with
//   it, and no row can find them either way.
// - A side file first made while a transaction is open is named by no
//   committed row until the outermost commit (NoteUncommittedSideFile). A
//   successful commit forgets it; a transaction that will never commit
//   deletes it (DiscardUncommittedSideFiles), so a rolled-back import leaves
//   none behind.
#pragma once

#include "platform/files/FolderItem.h"

namespace ClippingDBManagerTPX {

// Notes the side file as uncommitted, when a transaction is open; the flavor
// row calls it for a file that took a name where no regular file stood.
void NoteUncommittedSideFile(const FolderItemPtr& file);
// Notes the side file's folder for the sync before the next outermost commit.
void NoteWrittenSideFile(const FolderItemPtr& file);
// Deletes the noted uncommitted side files, for a transaction that will never
// commit (an import that failed part way); failures to delete are logged.
void DiscardUncommittedSideFiles();

// The store's outermost commit, and nothing else, calls these two.
namespace sidefiles {

// Syncs the file system of each noted folder, before COMMIT is sent.
// IOException when a sync fails; the folders not yet synced stay noted.
void SyncBeforeCommit();
// After a successful COMMIT: the uncommitted side files are named by
// committed rows now and are no longer the transaction's to delete.
void Committed();

}  // namespace sidefiles

}  // namespace ClippingDBManagerTPX
