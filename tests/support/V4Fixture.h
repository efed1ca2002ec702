// Small version-4 database files built in code, and scratch folders for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/v4kit/V4Schema.h"
#include "support/Query.h"
#include "support/ScratchDir.h"

namespace v4fixture {

// Packs the first four bytes of text into one 32-bit value, the first byte highest: "ABCD" gives
// 0x41424344. text must hold at least four bytes. Each byte goes through unsigned char first, so a
// byte above 0x7F cannot sign-extend into the upper bits.
inline uint32_t Code(const char* text) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) | static_cast<unsigned char>(text[3]);
}

// Reads the file whole in binary. A file that cannot be opened gives an empty string, since the
// failed stream yields no characters.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes in binary, so nothing is translated on the
// way.
inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using testsupport::ScratchDir;

// A version-4 database file with the three tables, written row by row.
class V4File {
 public:
  // Opens with kCreate, then sets user_version before any table exists. With withTables false the
  // file holds only that version, for tests of a store whose tables are missing. Each table's
  // create statement comes from v4schema::kTables.
  explicit V4File(const std::filesystem::path& path, int userVersion = 1, bool withTables = true)
      : path_(path), db_(path, testsupport::Access::kCreate) {
    Exec("PRAGMA user_version=" + std::to_string(userVersion));
    if (withTables) {
      for (const v4schema::Table& table : v4schema::kTables) Exec(std::string(table.create));
    }
  }
  V4File(const V4File&) = delete;
  V4File& operator=(const V4File&) = delete;

  // Turns a SQLiteError into a runtime_error that ends with the failing statement, so a broken
  // fixture names the SQL that failed.
  void Exec(const std::string& sql) {
    try {
      db_.Execute(sql);
    } catch (const SQLiteError& error) {
      throw std::runtime_error(std::string(error.what()) + " in " + sql);
    }
  }

  // Binds the values by position in the table's column order: recID, position, created, modified,
  // name, binCount. The name goes in as a blob, not as text.
  void AddSet(int64_t recID, int64_t position, const std::string& name, int64_t binCount,
              const std::string& created = "2005-03-04 05:06:07", const std::string& modified = "2006-07-08 09:10:11") {
    Insert("INSERT INTO clippingSetTable VALUES(?,?,?,?,?,?)", {Int(recID), Int(position), Text(created),
                                                                Text(modified), Blob(name), Int(binCount)});
  }

  // An empty alias is stored as NULL rather than as an empty blob, so the default gives a clipping
  // with no alias.
  void AddClipping(int64_t recID, int64_t setID, int64_t position, const std::string& name, int64_t type,
                   const std::string& alias = "", int64_t previewStyle = 1,
                   const std::string& created = "2007-01-02 03:04:05",
                   const std::string& modified = "2007-02-03 04:05:06") {
    Insert("INSERT INTO clippingTable VALUES(?,?,?,?,?,?,?,?,?)",
           {Int(recID), Int(setID), Int(position), Text(created), Text(modified), Blob(name), Int(previewStyle),
            Int(type), alias.empty() ? SQLValue::Null() : Blob(alias)});
  }

  // The flavor type is an integer column; a four-letter type built with Code fits it.
  void AddFlavor(int64_t recID, int64_t clippingID, int64_t position, uint32_t type, const std::string& data) {
    Insert("INSERT INTO clippingFlavorTable VALUES(?,?,?,?,?)",
           {Int(recID), Int(clippingID), Int(position), Int(type), Blob(data)});
  }

 private:
  static SQLValue Int(int64_t v) { return SQLValue::Integer(v); }
  static SQLValue Text(const std::string& v) { return SQLValue::Text(v); }
  static SQLValue Blob(const std::string& v) { return SQLValue::Blob(v); }

  // Values are bound as parameters, so quotes or NUL bytes in names and data reach the file
  // unchanged.
  void Insert(const char* sql, const testsupport::SQLRow& values) { db_.Run(sql, values); }

  std::filesystem::path path_;
  testsupport::SQLiteFile db_;
};

}  // namespace v4fixture
