// Entry points shared by the libFuzzer targets and the test that replays kept inputs.
#include "FuzzEntries.h"

#include <plist/plist.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/v4Storage.h"
#include "model/ClippingSet.h"
#include "platform/codec/Codec.h"
#include "platform/files/FolderItem.h"
#include "platform/plist/PropertyList.h"
#include "platform/runtime/RuntimeException.h"
#include "platform/v4kit/V4Schema.h"
#include "platform/v4kit/Valentina.h"

namespace fuzzentry {

namespace {

namespace fs = std::filesystem;

// Bins beyond this many are left to the fault tests: the reader sizes a set's bin list
// from the file, and a fuzzer would stop at the first allocation over its limit.
constexpr int64_t kMostBins = 1 << 20;

// A private working folder for the whole process, removed at exit.
class WorkFolder {
 public:
  WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    std::string pattern = base + "/kepla-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
    Valentina::Init(5 * 1024 * 1024);
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Work() {
  static WorkFolder folder;
  return folder.Path();
}

void WriteFile(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RemoveCopy(const fs::path& copy) {
  std::error_code ec;
  for (const char* suffix : {"", ".blb", ".dat", ".ind", "-journal", "-wal", "-shm"}) {
    fs::remove(copy.string() + suffix, ec);
  }
}

// Whether the converted copy asks for more bins than the fuzzer lets a process allocate.
bool TooManyBins(const fs::path& copy) {
  sqlite3* db = nullptr;
  bool tooMany = false;
  if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    const std::string sql =
        "SELECT (SELECT count(*) FROM clippingSetTable WHERE typeof(binCount) IN ('integer','real') AND "
        "abs(binCount) > " + std::to_string(kMostBins) + ") + (SELECT count(*) FROM clippingTable WHERE "
        "typeof(\"position\") IN ('integer','real') AND abs(\"position\") > " + std::to_string(kMostBins) + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      tooMany = sqlite3_column_int64(statement, 0) > 0;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return tooMany;
}

// What the importer does with an old file before it writes to the store.
int ConvertAndRead(const fs::path& old) {
  const fs::path copy = Work() / "converted";
  RemoveCopy(copy);
  int sets = 0;
  try {
    Valentina::Convert_1_2(FolderItem::FromPath(old), FolderItem::FromPath(copy), true, "", "", 0);
    if (TooManyBins(copy)) {
      RemoveCopy(copy);
      return 0;
    }
    if (v4Storage::OpenDatabase(FolderItem::FromPath(copy))) {
      const List<int32_t> records = v4Storage::GetClippingSetRecordIDs();
      for (int32_t record : records) {
        try {
          ClippingSetPtr set = v4Storage::GetClippingSetForRecordID(record);
          if (set) ++sets;
        } catch (const RuntimeException&) {
          // A bad set ends the import; the next one is read anyway, for coverage.
        }
      }
    }
  } catch (const RuntimeException&) {
    // The kit and the reader report bad files this way; the importer's guard catches it.
  }
  v4Storage::Finalize();
  RemoveCopy(copy);
  return sets;
}

// Reads the fuzzer's bytes from the front.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int64_t Small(int64_t lowest, int64_t highest) {
    return lowest + static_cast<int64_t>(Byte()) % (highest - lowest + 1);
  }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
    return w;
  }
  std::string Blob(size_t most) {
    const size_t length = std::min<size_t>(std::min<size_t>(Byte(), most), size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Binds a value of a kind the bytes choose: mostly the proper one, sometimes another.
void BindInteger(sqlite3_stmt* s, int index, Bytes& in, int64_t lowest, int64_t highest) {
  switch (in.Byte() % 32) {
    case 0: sqlite3_bind_null(s, index); break;
    case 1: sqlite3_bind_text(s, index, "12abc", -1, SQLITE_TRANSIENT); break;
    case 2: sqlite3_bind_double(s, index, static_cast<double>(in.Small(-3, 3)) + 0.5); break;
    case 3: sqlite3_bind_int64(s, index, static_cast<int32_t>(in.Word())); break;
    case 4: sqlite3_bind_int64(s, index, static_cast<int64_t>(in.Word()) << 8); break;
    default: sqlite3_bind_int64(s, index, in.Small(lowest, highest));
  }
}

// Mostly a sound date-time text; sometimes an odd or broken one.
void BindDate(sqlite3_stmt* s, int index, Bytes& in) {
  static const char* const kOdd[] = {"2009-02-29 12:00:00", "1904-01-01 00:00:00", "2008-13-40 25:61:61",
                                     "0000-00-00 00:00:00", "2007-01-01", "2007-01-01 10:20:30.456",
                                     "-001-01-01 00:00:00", ""};
  const uint8_t choice = in.Byte() % 24;
  if (choice == 0) {
    sqlite3_bind_null(s, index);
  } else if (choice == 1) {
    const std::string text = in.Blob(24);
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  } else if (choice < 10) {
    sqlite3_bind_text(s, index, kOdd[choice - 2], -1, SQLITE_TRANSIENT);
  } else {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(in.Small(1990, 2010)),
                  static_cast<int>(in.Small(1, 12)), static_cast<int>(in.Small(1, 28)),
                  static_cast<int>(in.Small(0, 23)), static_cast<int>(in.Small(0, 59)),
                  static_cast<int>(in.Small(0, 59)));
    sqlite3_bind_text(s, index, text, -1, SQLITE_TRANSIENT);
  }
}

void BindBlob(sqlite3_stmt* s, int index, Bytes& in, size_t most) {
  if (in.Byte() % 8 == 0) {
    sqlite3_bind_null(s, index);
    return;
  }
  const std::string blob = in.Blob(most);
  sqlite3_bind_blob(s, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

void Step(sqlite3_stmt* s) {
  sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

// The array and dictionary depth of a tree libplist built (the root container being
// level 1), walked with a stack of its own.
size_t TreeDepth(plist_t root) {
  size_t deepest = 0;
  std::vector<std::pair<plist_t, size_t>> todo{{root, 1}};
  while (!todo.empty()) {
    auto [node, level] = todo.back();
    todo.pop_back();
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i) todo.push_back({plist_array_get_item(node, i), level + 1});
    } else if (type == PLIST_DICT) {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        // Keys are not asked for: libplist asserts on a key holding a NUL byte.
        plist_t value = nullptr;
        plist_dict_next_item(node, it, nullptr, &value);
        if (!value) break;
        todo.push_back({value, level + 1});
      }
      std::free(it);
    } else {
      continue;
    }
    deepest = std::max(deepest, level);
  }
  return deepest;
}

}  // namespace

int V4File(const uint8_t* data, size_t size) {
  const fs::path old = Work() / "old";
  WriteFile(old, data, size);
  return ConvertAndRead(old);
}

int V4Rows(const uint8_t* data, size_t size) {
  const fs::path old = Work() / "rows";
  std::error_code ec;
  fs::remove(old, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(old.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  const std::string script =
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA user_version=1; BEGIN;" + v4schema::CreateTables();
  sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* clipping = nullptr;
  sqlite3_stmt* flavor = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO clippingSetTable VALUES(?,?,?,?,?,?)", -1, &set, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO clippingTable VALUES(?,?,?,?,?,?,?,?,?)", -1, &clipping, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO clippingFlavorTable VALUES(?,?,?,?,?)", -1, &flavor, nullptr);
  static const uint32_t kTypes[] = {0x75747874 /* utxt */, 0x75746638 /* utf8 */, 0x54455854 /* TEXT */,
                                    0x504E4766 /* PNGf */, 0x52544620 /* RTF  */, 0x48544D4C /* HTML */};

  Bytes in(data, size);
  const int64_t sets = in.Small(0, 4);
  const int64_t clippings = in.Small(0, 10);
  const int64_t flavors = in.Small(0, 16);
  for (int64_t i = 1; i <= sets && set; ++i) {
    sqlite3_bind_int64(set, 1, i);
    BindInteger(set, 2, in, -2, 6);
    BindDate(set, 3, in);
    BindDate(set, 4, in);
    BindBlob(set, 5, in, 40);
    BindInteger(set, 6, in, -2, 12);
    Step(set);
  }
  for (int64_t i = 1; i <= clippings && clipping; ++i) {
    sqlite3_bind_int64(clipping, 1, i);
    BindInteger(clipping, 2, in, 0, sets + 1);
    BindInteger(clipping, 3, in, -1, 12);
    BindDate(clipping, 4, in);
    BindDate(clipping, 5, in);
    BindBlob(clipping, 6, in, 40);
    BindInteger(clipping, 7, in, 0, 3);
    BindInteger(clipping, 8, in, 0, 3);
    BindBlob(clipping, 9, in, 200);
    Step(clipping);
  }
  for (int64_t i = 1; i <= flavors && flavor; ++i) {
    sqlite3_bind_int64(flavor, 1, i);
    BindInteger(flavor, 2, in, 0, clippings + 1);
    BindInteger(flavor, 3, in, -1, 6);
    const uint8_t kind = in.Byte();
    if (kind % 4 == 0) {
      BindInteger(flavor, 4, in, 0, 0x7FFFFFFF);
    } else {
      sqlite3_bind_int64(flavor, 4, kTypes[kind % 6]);
    }
    BindBlob(flavor, 5, in, 255);
    Step(flavor);
  }
  sqlite3_finalize(set);
  sqlite3_finalize(clipping);
  sqlite3_finalize(flavor);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ConvertAndRead(old);
}

bool Base64(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)DecodeBase64(bytes);
  return DecodeBase64(EncodeBase64(bytes)) == bytes && DecodeBase64(EncodeBase64(bytes, 76)) == bytes;
}

bool BinaryPlistNesting(const uint8_t* data, size_t size) {
  // Shallow enough for the fuzzer to reach the bound, deep enough for real files' shapes.
  constexpr size_t kDepth = 8;
  std::string bytes = "bplist00";
  bytes.append(reinterpret_cast<const char*>(data), size);
  if (!PropertyList::NestingWithin(bytes, kDepth)) return true;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return true;
  const size_t depth = TreeDepth(root);
  plist_free(root);
  return depth <= kDepth;
}

}  // namespace fuzzentry
