// Replays the inputs kept under fuzz/regressions through the fuzz targets' entry points,
// and checks that those entry points reach the code they are meant to exercise.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

std::vector<fs::path> Kept(const std::string& target) {
  std::vector<fs::path> files;
  const fs::path folder = fs::path(KEPLA_FUZZ_DIR) / "regressions" / target;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
    }
  }
  return files;
}

TEST(FuzzRegressions, KeptInputsRunThrough) {
  for (const fs::path& file : Kept("v4_file")) {
    SCOPED_TRACE(file.string());
    const std::string bytes = ReadFile(file);
    fuzzentry::V4File(Data(bytes), bytes.size());
  }
  for (const fs::path& file : Kept("v4_rows")) {
    SCOPED_TRACE(file.string());
    const std::string bytes = ReadFile(file);
    fuzzentry::V4Rows(Data(bytes), bytes.size());
  }
  for (const fs::path& file : Kept("base64")) {
    const std::string bytes = ReadFile(file);
    EXPECT_TRUE(fuzzentry::Base64(Data(bytes), bytes.size())) << file;
  }
  for (const fs::path& file : Kept("plist_nesting")) {
    const std::string bytes = ReadFile(file);
    EXPECT_TRUE(fuzzentry::BinaryPlistNesting(Data(bytes), bytes.size())) << file;
  }
}

TEST(FuzzRegressions, OldFileEntryReadsEverySetOfASample) {
  const testsupport::ScratchDir scratch("fuzz-sample");
  const fs::path file = scratch / "sample.db";
  const std::string command = std::string("'") + MAKE_V4_SAMPLE_PATH + "' --output '" + file.string() +
                              "' --force --sets 4 --clippings 5 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = ReadFile(file);
  EXPECT_EQ(fuzzentry::V4File(Data(bytes), bytes.size()), 4);
  // The same file cut short is refused, not read.
  EXPECT_EQ(fuzzentry::V4File(Data(bytes), bytes.size() / 3), 0);
}

TEST(FuzzRegressions, RowsEntryBuildsReadableDatabases) {
  std::mt19937 generator(17);
  int sets = 0;
  for (int i = 0; i < 150; ++i) {
    std::string bytes(300, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    sets += fuzzentry::V4Rows(Data(bytes), bytes.size());
  }
  EXPECT_GT(sets, 0);
}

TEST(FuzzRegressions, Base64RoundTrips) {
  const std::string inputs[] = {"", "f", "fo", "foo", std::string(57, 'x'), std::string(58, '\xff'),
                                std::string("\0\r\n=", 4)};
  for (const std::string& bytes : inputs) EXPECT_TRUE(fuzzentry::Base64(Data(bytes), bytes.size())) << bytes;
}

// Arrays nested depth deep, as libplist writes them, less the magic the entry puts back.
std::string NestedArrays(int depth) {
  plist_t root = plist_new_array();
  plist_t inner = root;
  for (int level = 1; level < depth; ++level) {
    plist_t child = plist_new_array();
    plist_array_append_item(inner, child);
    inner = child;
  }
  plist_array_append_item(inner, plist_new_string("leaf"));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  std::string body(bytes + 8, length - 8);
  std::free(bytes);
  return body;
}

TEST(FuzzRegressions, PlistEntryParsesListsOnBothSidesOfItsBound) {
  for (int depth = 1; depth <= 12; ++depth) {
    const std::string bytes = NestedArrays(depth);
    EXPECT_TRUE(fuzzentry::BinaryPlistNesting(Data(bytes), bytes.size())) << depth;
  }
  EXPECT_TRUE(fuzzentry::BinaryPlistNesting(nullptr, 0));
}

}  // namespace
