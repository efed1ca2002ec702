// The kernel's walk over a path, carried on past its missing parts.
#include "platform/files/ResolvedPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The kernel gives up after this many links in one walk (ELOOP).
constexpr int kMaxLinks = 40;

// None, with errno saying why, as the kernel would.
std::nullopt_t Failed(int error) {
  errno = error;
  return std::nullopt;
}

}  // namespace

std::optional<ResolvedPath> ResolveAsMade(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return Failed(ec.value());
  const fs::path relative = absolute.relative_path();
  std::deque<fs::path> parts(relative.begin(), relative.end());
  fs::path existing = "/";
  std::vector<fs::path> missing;
  int links = 0;
  while (!parts.empty()) {
    const fs::path part = parts.front();
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!missing.empty()) {
        missing.pop_back();
      } else {
        existing = existing.parent_path();
      }
      continue;
    }
    if (!missing.empty()) {
      missing.push_back(part);
      continue;
    }
    const fs::path next = existing / part;
    struct stat status {};
    if (::lstat(next.c_str(), &status) != 0) {
      if (errno != ENOENT) return std::nullopt;
      missing.push_back(part);
      continue;
    }
    if (S_ISLNK(status.st_mode)) {
      if (++links > kMaxLinks) return Failed(ELOOP);
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return Failed(ec.value());
      if (target.is_absolute()) existing = "/";
      const fs::path named = target.relative_path();
      parts.insert(parts.begin(), named.begin(), named.end());
      continue;
    }
    // Only the last part may be other than a folder.
    if (!S_ISDIR(status.st_mode) && !parts.empty()) return Failed(ENOTDIR);
    existing = next;
  }
  ResolvedPath resolved{existing, {}};
  for (const fs::path& part : missing) resolved.missing /= part;
  return resolved;
}
