// Where a path leads as the kernel resolves it, also once its missing folders are made.
#pragma once

#include <filesystem>
#include <optional>

// The path split at its nearest existing folder as the kernel will find it:
// existing is absolute and holds no link, "." or ".."; missing is what is still
// to be made below it (empty when all of it exists).
struct ResolvedPath {
  std::filesystem::path existing;
  std::filesystem::path missing;
};

// A relative path is taken against the working folder; each link on the way is
// followed to what it names (a dangling one to where its target would be made);
// ".." goes to the parent of the real folder before it, or undoes a part still
// to be made, which will be there by the time the kernel walks the path. None
// when a part cannot be looked at (other than being missing), links loop, or
// a part that must be a folder is a file; errno then says which, as the kernel
// would (ELOOP, ENOTDIR, or the failed look's own).
std::optional<ResolvedPath> ResolveAsMade(const std::filesystem::path& path);
