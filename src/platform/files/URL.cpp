// File URLs: the only kind the program makes or reads.
#include "platform/files/URL.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The bytes that PercentEncodePath keeps as they are: ASCII letters, digits, "-._~" and "/", so
// path separators survive.
bool IsUnreservedOrSlash(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// -1 for any byte that is not a hex digit of either case, which PercentDecode treats as a bad
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops at one character so that the root "/" stays "/"; "/a/b//" becomes "/a/b".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string PercentEncodePath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Iterating as unsigned char keeps bytes above 127 from giving negative shifts, so byte 0xE9
  // becomes "%E9".
  for (unsigned char c : path) {
    if (IsUnreservedOrSlash(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool PercentDecode(const std::string& text, std::string& decoded) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The bounds checks make a "%" near the end give -1, so "%4" at the end fails instead of
    // reading past the text.
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    // "%41" gives 4 * 16 + 1 = 65, the letter "A"; decoded is left untouched when a bad escape
    // returns false.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  decoded = std::move(out);
  return true;
}

CFURLRef CFURLCreateWithFileSystemPath(const void* /*allocator*/, const std::string& filePath, int pathStyle,
                                       bool isDirectory) {
  if (filePath.empty() || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
  std::string path = filePath;
  if (path.front() != '/') {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return nullptr;
    path = (cwd / path).string();
  }
  if (isDirectory && path.back() != '/') path += '/';
  return std::make_shared<CFURL>("file://" + PercentEncodePath(path));
}

std::string CFURLGetString(const CFURLRef& url) { return url ? url->Text() : std::string(); }

FolderItemPtr GetFolderItem(const std::string& path, PathMode mode) {
  switch (mode) {
    case PathMode::Native:
      // An empty native path goes to the one-argument GetFolderItem overload instead of
      // FolderItem::FromPath.
      return path.empty() ? ::GetFolderItem(path) : FolderItem::FromPath(path);
    case PathMode::URL: {
      static const std::string kScheme = "file://";
      if (!path.starts_with(kScheme)) return nullptr;
      std::string rest = path.substr(kScheme.size());
      static const std::string kLocalhost = "localhost";
      if (rest.starts_with(kLocalhost)) rest = rest.substr(kLocalhost.size());
      if (rest.empty() || rest.front() != '/') return nullptr;
      std::string decoded;
      // An encoded "%00" is refused, since a path holding a NUL byte cannot name a file.
      if (!PercentDecode(rest, decoded) || decoded.find('\0') != std::string::npos) return nullptr;
      return FolderItem::FromPath(WithoutTrailingSlash(decoded));
    }
  }
  // Reached only for a mode value outside the enum, such as a cast 1.
  return nullptr;
}
