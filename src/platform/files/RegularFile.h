// Whole-file reads and writes of files that must be regular files of their
// folder: a link, FIFO or device standing at the name is never written
// through or read.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/FileDescriptor.h"
#include "platform/files/FolderItem.h"

// Writes all of the text to the descriptor, going on after a signal. False when
// a write fails (errno tells why) or writes nothing.
bool WriteAll(int fd, std::string_view text);

// A new file that takes the place of a name. It is always made new, with
// O_CREAT|O_EXCL|O_NOFOLLOW, by this process, with the mode given (less the
// umask): nobody else can have planted, linked or opened it first, and
// whatever stood at the name (a link, a hard-linked name, a FIFO) is replaced,
// never written through.
//
// Renamed: the file is made under a temporary name of its own in the name's
// folder (".NAME.tmp-N", another one when taken) and renamed over the name
// by Commit, so a reader sees the old file or the new one, never half of one.
// Direct: what stands at the name is removed first and the file is made at
// the name itself, for a folder where no other name may appear even briefly;
// a reader may see it half-written.
// AtFreeName: the file is made at the name itself, which must be free
// (IOException with EEXIST otherwise); it saves the rename where nothing
// stands to be replaced. Either way the file goes again unless committed.
//
// Durable: Commit syncs the file before it is closed and renamed, and then the
// folder (where the file system allows it), so after a crash the name holds
// the old file or the whole new one. For records that stand on their own
// (preferences).
// Deferred: Commit neither syncs nor waits; the file and its name are
// durable once SyncFileSystem has run on its folder. For many files that a
// later record refers to (side files named by a store's commit): one sync
// before that record, instead of one per file. Until then a crash may leave
// the file empty or missing.
// None: for a file nothing durable refers to (a temporary copy).
class NewFile {
 public:
  enum class Placement { Renamed, Direct, AtFreeName };
  enum class Durability { None, Deferred, Durable };

  // IOException when the file cannot be made (nothing is left behind then).
  NewFile(std::filesystem::path target, mode_t mode, Placement placement, Durability durability);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  int Fd() const { return fd_.Get(); }
  // The name the file has while it is written.
  const std::filesystem::path& Path() const { return written_; }
  const std::filesystem::path& Target() const { return target_; }

  // Syncs (when durable), closes and puts the file at the name. IOException
  // when any of that fails; the new file is gone then.
  void Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path written_;
  Durability durability_;
  UniqueFd fd_;
  bool committed_ = false;
};

// The bytes as a new file in place of the name (mode 0644, Deferred: see
// NewFile): made at a free name itself, else Renamed over what stands there.
// True when no regular file stood at the name before. IOException when the
// file cannot be made, written or renamed (nothing is left behind then).
// Whatever refers to the file must wait for SyncFileSystem on its folder.
bool ReplaceRegularFile(const FolderItemPtr& file, std::string_view bytes);

// Writes to disk everything written on the file system that holds the folder,
// names included, and waits for it. IOException when the folder cannot be
// opened or the write-back failed (a file written before may then be lost).
void SyncFileSystem(const std::filesystem::path& folder);
// What SyncFileSystem runs in place of the system's sync, so that a test can
// make it fail or see when it happens. Installs one (none restores the
// system's); returns the previous one.
using FileSystemSync = std::function<void(const std::filesystem::path& folder)>;
FileSystemSync SetFileSystemSync(FileSystemSync sync);

// Makes a rename or a new name in the folder (open, or by its path; empty is the
// working folder) last across a crash, where the file system allows it: some
// refuse a folder's fsync, and there is nothing better to do then.
void SyncFolder(int folderFd);
void SyncFolder(const std::filesystem::path& folder);

// Appends the text to the regular file at the path, made (mode 0644) when
// missing. A link planted at the name is not followed, and a FIFO neither
// blocks the open nor takes the text. IOException with errno otherwise.
void AppendToRegularFile(const std::filesystem::path& path, std::string_view text);

// The contents of the item when it is a regular file itself; IOException for
// a missing name, a link, or anything but a regular file. Never blocks on a
// FIFO.
std::string ReadRegularFile(const FolderItemPtr& file);
