// Whole-file reads and writes of files that must be regular files of their
// folder: a link, FIFO or device standing at the name is never written
// through or read.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/FolderItem.h"

// Writes all of the text to the descriptor, going on after a signal. False when
// a write fails (errno tells why) or writes nothing.
bool WriteAll(int fd, std::string_view text);

// Writes the bytes to a fresh file in the item's folder and renames it over
// the name, so whatever stood there (a link, a hard-linked name, a FIFO) is
// replaced rather than written through. True when no regular file stood at
// the name before. IOException when the file cannot be made or renamed
// (nothing is left behind then).
bool ReplaceRegularFile(const FolderItemPtr& file, const std::string& bytes);

// Writes the bytes to a new file created at the name itself, never through a
// link. False, with nothing written, when anything already stands at the
// name. IOException when the file cannot be made or written (a file it made
// is removed again then).
bool CreateNewRegularFile(const FolderItemPtr& file, std::string_view bytes);

// The contents of the item when it is a regular file itself; IOException for
// a missing name, a link, or anything but a regular file. Never blocks on a
// FIFO.
std::string ReadRegularFile(const FolderItemPtr& file);
