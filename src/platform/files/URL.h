// File URLs from POSIX paths and back, with percent-encoding both ways.
#pragma once

#include <memory>
#include <string>

#include "platform/files/FolderItem.h"

class CFURL {
 public:
  explicit CFURL(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};
using CFURLRef = std::shared_ptr<const CFURL>;

inline constexpr int kCFURLPOSIXPathStyle = 0;

// A "file://" URL for the path. A relative path is taken against the working
// folder; a directory URL ends in "/". The allocator is ignored. Returns none
// for an empty path or another path style.
CFURLRef CFURLCreateWithFileSystemPath(const void* allocator, const std::string& filePath, int pathStyle,
                                       bool isDirectory);
// The URL's text; the empty text for none.
std::string CFURLGetString(const CFURLRef& url);

// How GetFolderItem reads its text.
enum class PathMode { Native = 0, URL = 2 };
// The item for a path in the given mode. In URL mode the text must be a
// "file:" URL (host empty or "localhost"); its path is percent-decoded and a
// trailing "/" dropped. Returns none for a text that names no local file.
FolderItemPtr GetFolderItem(const std::string& path, PathMode mode);

// Percent-encodes every byte outside the unreserved set and "/".
std::string PercentEncodePath(const std::string& path);
// Decodes %XX sequences; false when a "%" is not followed by two hex digits.
bool PercentDecode(const std::string& text, std::string& decoded);
