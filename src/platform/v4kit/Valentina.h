// The version-4 database kit: SQLite files whose PRAGMA user_version tells the
// format (1 as the old program wrote them, 2 once converted), read through SQL
// cursors with typed field objects. Here the engine and the conversion; the
// kit's other headers come with this one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/v4kit/VCursor.h"
#include "platform/v4kit/VDatabase.h"
#include "platform/v4kit/VException.h"

namespace Valentina {

// Starts the engine with a page cache of cacheSize bytes.
void Init(int64_t cacheSize);
// The cache size given to Init; 0 while the engine has not started.
int64_t CacheSize();
// Tests make the engine refuse to start (CacheSize then stays 0); returns the previous setting.
bool SetEngineAvailable(bool available);

// The engine's debug level; kept, it changes nothing on this platform.
extern int32_t DebugLevel;

// Copies the format-1 file inOldDb_Version1 (only read: nothing is created
// or changed beside it) into inNewDb_Version2 as format 2, replacing what is
// there. The copy is a new file of mode 0600, made in a private folder of the
// temporary folder and moved to its name (copied when that lies on another
// file system) only while the name is free, never through a link; when what
// is there cannot be removed it raises IOException and writes nothing. The
// private folders that killed runs of this user left go first. A file that is not a sound format-1
// database (missing, empty, damaged, another format, a missing table or
// column, a value of the wrong kind) raises VException and leaves no copy.
// Without inLoadRecords the copy holds the tables but no rows.
// The keys and the segment size have no meaning here (the files are never
// encrypted and SQLite sizes its own pages). None for an item raises
// NilObjectException.
void Convert_1_2(const FolderItemPtr& inOldDb_Version1, const FolderItemPtr& inNewDb_Version2,
                 bool inLoadRecords, const std::string& inDb1Key, const std::string& inStructureDb1Key,
                 int32_t inNewSegmentSize);

}  // namespace Valentina
