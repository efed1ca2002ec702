// Replays the inputs kept under fuzz/regressions through the fuzz targets' entry points,
// and checks that those entry points reach the code they are meant to exercise.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  for (const fs::path& file : Kept("visible_name")) {
    const std::string bytes = ReadFile(file);
    EXPECT_TRUE(fuzzentry::VisibleName(Data(bytes), bytes.size())) << file;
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

// The name entry's input for code points: an odd first byte, then three bytes each.
std::string CodePointInput(const std::vector<char32_t>& codePoints) {
  std::string bytes(1, '\x01');
  for (const char32_t c : codePoints) {
    bytes += static_cast<char>(c >> 16);
    bytes += static_cast<char>((c >> 8) & 0xFF);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// The whole code space in runs long enough to be shortened, then names drawn from the
// characters that join into clusters (accents, flags' letters, joiners, emoji, selectors,
// Hangul jamo, tags) mixed with any others, so that cuts land inside every kind of cluster.
TEST(FuzzRegressions, NameEntryHoldsOverTheWholeCodeSpace) {
  for (char32_t first = 0; first < 0x110000; first += 150) {
    std::vector<char32_t> run;
    for (char32_t c = first; c < first + 150 && c < 0x110000; ++c) run.push_back(c);
    const std::string bytes = CodePointInput(run);
    ASSERT_TRUE(fuzzentry::VisibleName(Data(bytes), bytes.size())) << std::hex << static_cast<unsigned>(first);
  }
  const char32_t joining[] = {0x0301, 0x0308, 0x093F, 0x1F1E6, 0x1F1EB, 0x1F1F7, 0x200D, 0x200C, 0x1F468,
                              0x1F469, 0x1F3FD, 0x2764, 0xFE0F, 0xFE0E, 0x20E3, '#', 0x1100, 0x1161, 0x11A8,
                              0xAC00, 0x1F3F4, 0xE0067, 0xE007F, 0x00AD, 0x0600, 'a', '\r', '\n', 0x0E33};
  std::mt19937 generator(28);
  for (int i = 0; i < 3000; ++i) {
    std::vector<char32_t> name(60 + generator() % 200);
    for (char32_t& c : name) {
      c = generator() % 4 == 0 ? generator() % 0x110000 : joining[generator() % std::size(joining)];
      if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
    }
    const std::string bytes = CodePointInput(name);
    ASSERT_TRUE(fuzzentry::VisibleName(Data(bytes), bytes.size())) << i;
  }
  // Raw bytes too: stray and cut-short sequences around a flag and an accent.
  const std::string raw = std::string(1, '\0') + std::string(70, 'a') + "\xE9\xCC\x81\xF0\x9F\x87" +
                          "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" + std::string(40, 'b');
  EXPECT_TRUE(fuzzentry::VisibleName(Data(raw), raw.size()));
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
