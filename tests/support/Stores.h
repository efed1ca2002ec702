// Reading what a run left behind in the preferences: the import preference.
// Header-only: the test binaries that use it link libplist themselves.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The Boolean "Did import v4 db" of a preference file, or -1 when the file or the key is missing.
inline int ImportedPreference(const std::filesystem::path& domainFile) {
  std::ifstream in(domainFile, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  if (bytes.empty()) return -1;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  int value = -1;
  if (root) {
    plist_t node = plist_dict_get_item(root, "Did import v4 db");
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN) {
      uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      value = flag ? 1 : 0;
    }
    plist_free(root);
  }
  return value;
}

}  // namespace testsupport
