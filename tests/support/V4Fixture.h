// Small version-4 database files built in code, and scratch folders for them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/v4kit/V4Schema.h"
#include "support/ScratchDir.h"

namespace v4fixture {

inline uint32_t Code(const char* text) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) | static_cast<unsigned char>(text[3]);
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using testsupport::ScratchDir;

// A version-4 database file with the three tables, written row by row.
class V4File {
 public:
  explicit V4File(const std::filesystem::path& path, int userVersion = 1, bool withTables = true) : path_(path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot create " + path.string());
    Exec("PRAGMA user_version=" + std::to_string(userVersion));
    if (withTables) {
      for (const v4schema::Table& table : v4schema::kTables) Exec(std::string(table.create));
    }
  }
  ~V4File() { sqlite3_close(db_); }
  V4File(const V4File&) = delete;
  V4File& operator=(const V4File&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in " + sql);
    }
  }

  void AddSet(int64_t recID, int64_t position, const std::string& name, int64_t binCount,
              const std::string& created = "2005-03-04 05:06:07", const std::string& modified = "2006-07-08 09:10:11") {
    Insert("INSERT INTO clippingSetTable VALUES(?,?,?,?,?,?)", {Int(recID), Int(position), Text(created),
                                                                Text(modified), Blob(name), Int(binCount)});
  }

  void AddClipping(int64_t recID, int64_t setID, int64_t position, const std::string& name, int64_t type,
                   const std::string& alias = "", int64_t previewStyle = 1,
                   const std::string& created = "2007-01-02 03:04:05",
                   const std::string& modified = "2007-02-03 04:05:06") {
    Insert("INSERT INTO clippingTable VALUES(?,?,?,?,?,?,?,?,?)",
           {Int(recID), Int(setID), Int(position), Text(created), Text(modified), Blob(name), Int(previewStyle),
            Int(type), alias.empty() ? Null() : Blob(alias)});
  }

  void AddFlavor(int64_t recID, int64_t clippingID, int64_t position, uint32_t type, const std::string& data) {
    Insert("INSERT INTO clippingFlavorTable VALUES(?,?,?,?,?)",
           {Int(recID), Int(clippingID), Int(position), Int(type), Blob(data)});
  }

 private:
  struct Value {
    int kind;  // 0 null, 1 integer, 2 text, 3 BLOB
    int64_t number;
    std::string bytes;
  };
  static Value Int(int64_t v) { return {1, v, ""}; }
  static Value Text(const std::string& v) { return {2, 0, v}; }
  static Value Blob(const std::string& v) { return {3, 0, v}; }
  static Value Null() { return {0, 0, ""}; }

  void Insert(const char* sql, std::initializer_list<Value> values) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    int index = 1;
    for (const Value& v : values) {
      if (v.kind == 1) sqlite3_bind_int64(stmt, index, v.number);
      if (v.kind == 2) sqlite3_bind_text(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
      if (v.kind == 3) sqlite3_bind_blob(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
      ++index;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  }

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
};

}  // namespace v4fixture
