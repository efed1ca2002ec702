// Reading what a run left behind: one column of a SQLite file, the import preference.
// Header-only: the test binaries that use it link SQLite and libplist themselves.
#pragma once

#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Text of the first column for every row of a query on a SQLite file, opened read-only;
// nothing when the file or the query cannot be read.
inline std::vector<std::string> Query(const std::filesystem::path& file, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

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
